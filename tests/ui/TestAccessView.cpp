/*
 * Checks the access screen from the outside: its texts and measures, the focus order, and what its
 * buttons do to the model and the workspace. Each test makes its own view on the base class's
 * model, finds the widgets by object name, clicks them, and then compares the model's stage or the
 * recorded requests. Loading and searching for backups end later, so their results are awaited
 * with a timeout, while what a click does by itself is compared straight away.
 */
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "l10n/L10n.h"
#include "tests/support/Child.h"
#include "tests/support/SampleBackups.h"
#include "tests/ui/AccessScreen.h"
#include "ui/AccessView.h"
#include "ui/BigButton.h"

using namespace Qt::StringLiterals;
using quillo::AccessView;
using quillo::BigButton;
using quillo::Model;
namespace L = quillo::L;
using Case = quillo::Model::Stage::Case;
using quillo::testing::child;

namespace {

QString messagesFolder()
{
    return QDir::home().filePath(u"Library/Messages"_s);
}

}  // namespace

class TestAccessView : public quillo::testing::AccessScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheTexts();
    void stepsAreNumberedInOrder();
    void sizes();
    // Qt Test calls a slot ending in _data first, then runs the test of the same name once for
    // each row it added.
    void openShowsTheLibraryFolder_data();
    void openShowsTheLibraryFolder();
    void retryWithoutAccessStays();
    void retryWithAccessMovesOn();
    void explanationIsNeverCut();
    void tabReachesEveryButton();
    void failedBackupSaysWhy();
    void chosenFolderOpensOrSaysWhy_data();
    void chosenFolderOpensOrSaysWhy();
};

// The view is never shown, as the texts are there once it is made. Texts written out here pin the
// English wording; those compared with L::t pin only which key is used, so they can be reworded
// without touching the test.
void TestAccessView::showsTheTexts()
{
    AccessView view(*m_model, m_workspace);
    QCOMPARE(child<QLabel>(view, u"accessTitle"_s)->text(), u"Bring your messages here"_s);
    QCOMPARE(child<QLabel>(view, u"accessBody"_s)->text(), L::t(u"access.body"_s));
    QCOMPARE(child<QPushButton>(view, u"openButton"_s)->text(), L::t(u"access.open"_s));
    QCOMPARE(child<BigButton>(view, u"chooseButton"_s)->text(), u"Choose a backup…"_s);
    QVERIFY(child<BigButton>(view, u"chooseButton"_s)->isPrimary());
    QCOMPARE(child<BigButton>(view, u"retryButton"_s)->text(), u"Check again"_s);
    QVERIFY(!child<BigButton>(view, u"retryButton"_s)->isPrimary());
    QCOMPARE(child<QLabel>(view, u"relaunchHint"_s)->text(), L::t(u"access.relaunch"_s));
    QCOMPARE(child<BigButton>(view, u"retryButton"_s)->accessibleName(), L::t(u"access.retry"_s));
    // The backup command stands under the second step, whole and selectable for copying.
    auto* command = child<QLabel>(view, u"backupCommand"_s);
    QCOMPARE(command->text(), L::t(u"access.command"_s));
    // The doubled backslash is a single one in the text. The shell needs it before the space, or
    // the path would fall into two arguments.
    QVERIFY(command->text().startsWith(u"mkdir -p ~/Library/Application\\ Support/MobileSync/Backup && "_s));
    QVERIFY(command->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    QCOMPARE(command->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // Under it, what it needs; beside it, a button that copies it whole.
    QCOMPARE(child<QLabel>(view, u"commandNeeds"_s)->text(), L::t(u"access.needs"_s));
    // Emptied first, so that text left by something else cannot make the comparison below pass.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(child<QPushButton>(view, u"copyCommandButton"_s), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), command->text());
}

// Positions are mapped to the view, since a widget's own position is relative to its parent.
// Starting from -1 lets the first badge stand even at 0; after that each badge has to be lower
// than the one before, with the top of its text level with its own.
void TestAccessView::stepsAreNumberedInOrder()
{
    AccessView view(*m_model, m_workspace);
    view.resize(560, 560);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    int previous = -1;
    for (int number = 1; number <= 3; ++number) {
        const QString digit = QString::number(number);
        auto* badge = child<QLabel>(view, u"stepBadge"_s + digit);
        auto* text = child<QLabel>(view, u"stepText"_s + digit);
        QCOMPARE(badge->text(), digit);
        QCOMPARE(text->text(), L::t(u"access.step"_s + digit));
        const int top = badge->mapTo(&view, QPoint(0, 0)).y();
        QVERIFY(top > previous);
        QCOMPARE(text->mapTo(&view, QPoint(0, 0)).y(), top);
        previous = top;
    }
}

// Pins the measures at a window of 560 by 640. The font sizes are written before the factor 0.75:
// 12 becomes 9 points, 24 becomes 18 and 14 becomes 10.5. A change in the layout's margins or
// spacing has to be made here too.
void TestAccessView::sizes()
{
    AccessView view(*m_model, m_workspace);
    view.resize(560, 640);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* badge = child<QLabel>(view, u"stepBadge1"_s);
    QCOMPARE(badge->size(), QSize(22, 22));
    QCOMPARE(badge->font().pointSizeF(), 12 * 0.75);
    QCOMPARE(badge->font().weight(), QFont::Bold);
    QCOMPARE(child<QLabel>(view, u"accessIcon"_s)->size(), QSize(40, 40));
    QCOMPARE(child<QLabel>(view, u"accessTitle"_s)->font().pointSizeF(), 24 * 0.75);
    QCOMPARE(child<QLabel>(view, u"stepText2"_s)->font().pointSizeF(), 14 * 0.75);
    QCOMPARE(child<QLabel>(view, u"relaunchHint"_s)->font().pointSizeF(), 12 * 0.75);
    // Badge and text 10 apart; the column padded by 26 with its buttons at the bottom, 18 apart.
    auto* text = child<QLabel>(view, u"stepText1"_s);
    // The badge is 22 wide, so its point at x = 22 is the first one past its right edge, and the
    // difference is the gap alone.
    QCOMPARE(text->mapTo(&view, QPoint(0, 0)).x() - badge->mapTo(&view, QPoint(22, 0)).x(), 10);
    QCOMPARE(child<QLabel>(view, u"accessIcon"_s)->pos(), QPoint(26, 26));
    auto* choose = child<BigButton>(view, u"chooseButton"_s);
    auto* retry = child<BigButton>(view, u"retryButton"_s);
    // The width less both paddings: 560 - 52 = 508.
    QCOMPARE(choose->width(), 560 - 2 * 26);
    // QRect::bottom() is the last row inside the rectangle, hence the further 1. A button at y =
    // 100 with height 40 has its bottom at 139; with the next one at 158, the gap is 158 - 139 - 1
    // = 18.
    QCOMPARE(retry->y() - choose->geometry().bottom() - 1, 18);
    auto* hint = child<QLabel>(view, u"relaunchHint"_s);
    // The first row below the hint is 640 - 26 = 614, where the bottom padding begins.
    QCOMPARE(hint->geometry().bottom() + 1, 640 - 26);
}

// With a Library folder, holding a history or not, that folder is to be shown by its path. Without
// one the home folder is to be opened, and this request carries a file URL instead of a plain
// path.
void TestAccessView::openShowsTheLibraryFolder_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("request");
    const QString home = QDir::homePath();
    const QString library = QDir::home().filePath(u"Library"_s);
    QTest::newRow("history folder present") << messagesFolder() << u"show "_s + library;
    QTest::newRow("library without history") << library << u"show "_s + library;
    QTest::newRow("no library") << QString() << u"open "_s + QUrl::fromLocalFile(home).toString();
}

void TestAccessView::openShowsTheLibraryFolder()
{
    QFETCH(QString, made);
    QFETCH(QString, request);
    // An empty value means that no folder is made, which leaves the home without a Library.
    if (!made.isEmpty()) {
        QVERIFY(QDir().mkpath(made));
    }
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Made once the screen is up, so changes signalled while it was being set up are not counted.
    const QSignalSpy changes(m_model.get(), &Model::objectWillChange);
    QTest::mouseClick(child<QPushButton>(view, u"openButton"_s), Qt::LeftButton);
    // The whole list is compared, so a second request from the same click would fail too.
    QCOMPARE(m_workspace.requests, QStringList { request });
    QCOMPARE(changes.count(), 0);
    QCOMPARE(m_model->stage().is, Case::access);
}

// A backup made while the screen shows (with the command it gives) is found by the retry.
void TestAccessView::retryWithoutAccessStays()
{
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* rows = child<QListWidget>(view, u"backupList"_s);
    // With no backup to list, the list has to be hidden. The backups are written only after that,
    // so the screen starts from an empty folder.
    QTRY_VERIFY_WITH_TIMEOUT(!rows->isVisible(), loadTimeout);
    quillo::testing::writeFoundBackups();
    QTest::mouseClick(child<BigButton>(view, u"retryButton"_s), Qt::LeftButton);
    // Backups found do not move the stage: the screen stays and only its list fills, once the
    // search has ended.
    QCOMPARE(m_model->stage().is, Case::access);
    QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 2, loadTimeout);
    QVERIFY(rows->isVisible());
    QVERIFY(m_workspace.requests.isEmpty());
}

void TestAccessView::retryWithAccessMovesOn()
{
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    writeHistory();
    // Nothing polls in this model: only the button can move it on.
    QCOMPARE(m_model->stage().is, Case::access);
    QTest::mouseClick(child<BigButton>(view, u"retryButton"_s), Qt::LeftButton);
    // Compared with no wait, so the click itself has to start the loading; only its end is
    // awaited.
    QCOMPARE(m_model->stage().is, Case::loading);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
    QCOMPARE(m_model->conversations().size(), 1);
}

// The window is far too small for the text on one line, so the body has to wrap and take the
// height it needs.
void TestAccessView::explanationIsNeverCut()
{
    AccessView view(*m_model, m_workspace);
    view.resize(300, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* body = child<QLabel>(view, u"accessBody"_s);
    const int oneLine = QFontMetrics(body->font()).height();
    // heightForWidth gives the height the wrapped text needs at the width the label got. The
    // layout may settle only after some events, hence the retrying check.
    QTRY_VERIFY(body->height() >= body->heightForWidth(body->width()));
    // At most 300 - 52 = 248, so the text wraps inside the padding and does not widen the column.
    QVERIFY(body->width() <= 300 - 2 * 26);
    QVERIFY(body->height() > 3 * oneLine);
    // Everything below it is still on the screen.
    auto* hint = child<QLabel>(view, u"relaunchHint"_s);
    // Compared with the height the view really has, as the layout may hold it above the 240 asked
    // for.
    QVERIFY(hint->geometry().bottom() < view.height());
    QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
}

// Widgets get the focus only in an active window, so being exposed is not enough here. Eight
// presses for four buttons leave room for the focus to go round, and the set drops the repeats. As
// the set has to match exactly, a further tab stop fails the test as well, such as the command
// label, whose text can be selected by keyboard.
void TestAccessView::tabReachesEveryButton()
{
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QSet<QString> reached;
    for (int i = 0; i < 8; ++i) {
        // Before anything has the focus, the key goes to the view itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
        if (QWidget* focused = QApplication::focusWidget()) {
            reached.insert(focused->objectName());
        }
    }
    QCOMPARE(reached, (QSet<QString> { u"copyCommandButton"_s, u"openButton"_s, u"chooseButton"_s, u"retryButton"_s }));
}

// The backup fails before the view is made, so the message has to come from the stage the model is
// already in and not from a change the view has seen.
void TestAccessView::failedBackupSaysWhy()
{
    m_model->readBackup(QDir::home().filePath(u"nothing here"_s));
    m_model->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage(), Model::Stage::error(quillo::MessagesError::notABackup), loadTimeout);
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* failure = child<QLabel>(view, u"failureMessage"_s);
    QVERIFY(failure->isVisible());
    // The folder is named, then why it did not open.
    QCOMPARE(failure->text(),
        L::t(u"error.history"_s, { QDir::home().filePath(u"nothing here"_s) }) + u' ' + L::t(u"error.notabackup"_s));
    // Checking again looks at the live folder, and no longer at the backup.
    writeHistory();
    QTest::mouseClick(child<BigButton>(view, u"retryButton"_s), Qt::LeftButton);
    // The backup is dropped by the click itself, before the live history has loaded.
    QVERIFY(!m_model->readsBackup());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
}

void TestAccessView::chosenFolderOpensOrSaysWhy_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<Model::Stage>("stage");
    // The folder holding a backup, as idevicebackup2 is given it, and one with none.
    QTest::newRow("backup") << backupsFolder() << Model::Stage { Case::list };
    QTest::newRow("no backup") << QDir::home().filePath(u"phone"_s)
                               << Model::Stage::error(quillo::MessagesError::notABackup);
}

// The locked backup is removed so that the chosen parent folder holds a single one. Choosing that
// parent has to open the backup inside it, which is why the path expected at the end is the
// "plain" folder and not the one picked.
void TestAccessView::chosenFolderOpensOrSaysWhy()
{
    QFETCH(QString, folder);
    QFETCH(Model::Stage, stage);
    quillo::testing::writeFoundBackups();
    QVERIFY(QDir(backupsFolder() + u"/locked"_s).removeRecursively());  // one backup in the folder
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The folder chooser is modal: it is answered once it is up.
    QTimer answer;
    // The click below does not return while the chooser is open, so the answer has to come from a
    // timer running in the chooser's own event loop. It looks every 50 ms and does nothing until
    // the chooser is the active modal widget.
    connect(&answer, &QTimer::timeout, &view, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Stopped before answering, so that the chooser is answered once.
            answer.stop();
            QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
            QCOMPARE(dialog->directory().absolutePath(), backupsFolder());  // where backups are kept
            dialog->setDirectory(folder);  // with nothing selected in it, the folder itself is chosen
            // accept() is protected in QFileDialog but public in QDialog, hence the cast; the call
            // is virtual and still runs QFileDialog's version.
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog takes the chosen folder in its own accept()
        }
    });
    answer.start(50);
    QTest::mouseClick(child<BigButton>(view, u"chooseButton"_s), Qt::LeftButton);
    // The chooser has closed by now, and the model has to be set on the chosen folder already,
    // whether or not it turns out to hold a backup.
    QVERIFY(m_model->readsBackup());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage(), stage, loadTimeout);
    auto* failure = child<QLabel>(view, u"failureMessage"_s);
    if (stage.is == Case::error) {
        QTRY_VERIFY(failure->isVisible());
        // Only the end is compared, as the reason may come after other text, such as the name of
        // the folder.
        QVERIFY(failure->text().endsWith(L::t(u"error.notabackup"_s)));
    } else {
        QCOMPARE(m_model->openBackup()->path, backupsFolder() + u"/plain"_s);
        QVERIFY(!failure->isVisible());
    }
}

QTEST_MAIN(TestAccessView)
#include "TestAccessView.moc"
