#include <algorithm>
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "l10n/L10n.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Child.h"
#include "tests/support/SampleBackups.h"
#include "tools/HistoryWriter.h"
#include "ui/AccessView.h"
#include "ui/BigButton.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;
using quillo::AccessView;
using quillo::BigButton;
using quillo::FakeWorkspace;
using quillo::Model;
using quillo::tools::HistoryWriter;
namespace L = quillo::L;
using Case = quillo::Model::Stage::Case;

namespace {

constexpr int loadTimeout = 20000;

QString messagesFolder()
{
    return QDir::home().filePath(u"Library/Messages"_s);
}

void writeHistory()
{
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 chat = history.addChat({ ann });
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000000, .text = u"hello"_s });
    history.finish();
}

using quillo::testing::child;

QString backupsFolder()
{
    return QDir::home().filePath(u"Library/Application Support/MobileSync/Backup"_s);
}

bool drawsSomething(const QIcon& icon)
{
    const QImage image = icon.pixmap(16).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}

// The colour of the opaque pixel of `pixmap` that stands out most from `background`.
QColor strongestOn(const QPixmap& pixmap, const QColor& background)
{
    const QImage image = pixmap.toImage();
    QColor found = background;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255
                && quillo::ui::contrast(pixel, background) > quillo::ui::contrast(found, background)) {
                found = pixel;
            }
        }
    }
    return found;
}

}  // namespace

class TestAccessView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheTexts();
    void stepsAreNumberedInOrder();
    void sizes();
    void openShowsTheLibraryFolder_data();
    void openShowsTheLibraryFolder();
    void retryWithoutAccessStays();
    void retryWithAccessMovesOn();
    void explanationIsNeverCut();
    void tabReachesEveryButton();
    void listsTheBackupsFound();
    void unreadableFolderIsToldNotOpened();
    void rowOpensItsBackup_data();
    void rowOpensItsBackup();
    void failedBackupSaysWhy();
    void chooserGoesBackToTheOpenHistory();
    void backFromThePasswordIsOnItsRow();
    void enteringTheBackupsFramesARow();
    void lockStandsOut_data();
    void lockStandsOut();
    void chosenFolderOpensOrSaysWhy_data();
    void chosenFolderOpensOrSaysWhy();

private:
    std::shared_ptr<Model> m_model;
    FakeWorkspace m_workspace;
};

void TestAccessView::initTestCase()
{
    qputenv("LANGUAGE", "en");
}

void TestAccessView::init()
{
    QVERIFY(QDir(QDir::home().filePath(u"Library"_s)).removeRecursively());
    QVERIFY(QDir(QDir::home().filePath(u"phone"_s)).removeRecursively());
    m_workspace.requests.clear();
    m_model = Model::create(std::make_shared<quillo::MemoryAddressBook>(), std::make_shared<quillo::FakeUserSession>());
    m_model->setStage({ Case::access });
}

void TestAccessView::cleanup()
{
    m_model.reset();
    quillo::finishBackgroundWork();
}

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
    QVERIFY(command->text().startsWith(u"mkdir -p ~/Library/Application\\ Support/MobileSync/Backup && "_s));
    QVERIFY(command->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    QCOMPARE(command->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // Under it, what it needs; beside it, a button that copies it whole.
    QCOMPARE(child<QLabel>(view, u"commandNeeds"_s)->text(), L::t(u"access.needs"_s));
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(child<QPushButton>(view, u"copyCommandButton"_s), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), command->text());
}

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
    QCOMPARE(text->mapTo(&view, QPoint(0, 0)).x() - badge->mapTo(&view, QPoint(22, 0)).x(), 10);
    QCOMPARE(child<QLabel>(view, u"accessIcon"_s)->pos(), QPoint(26, 26));
    auto* choose = child<BigButton>(view, u"chooseButton"_s);
    auto* retry = child<BigButton>(view, u"retryButton"_s);
    QCOMPARE(choose->width(), 560 - 2 * 26);
    QCOMPARE(retry->y() - choose->geometry().bottom() - 1, 18);
    auto* hint = child<QLabel>(view, u"relaunchHint"_s);
    QCOMPARE(hint->geometry().bottom() + 1, 640 - 26);
}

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
    if (!made.isEmpty()) {
        QVERIFY(QDir().mkpath(made));
    }
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QSignalSpy changes(m_model.get(), &Model::objectWillChange);
    QTest::mouseClick(child<QPushButton>(view, u"openButton"_s), Qt::LeftButton);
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
    QTRY_VERIFY_WITH_TIMEOUT(!rows->isVisible(), loadTimeout);
    quillo::testing::writeFoundBackups();
    QTest::mouseClick(child<BigButton>(view, u"retryButton"_s), Qt::LeftButton);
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
    QCOMPARE(m_model->stage().is, Case::loading);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
    QCOMPARE(m_model->conversations().size(), 1);
}

void TestAccessView::explanationIsNeverCut()
{
    AccessView view(*m_model, m_workspace);
    view.resize(300, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* body = child<QLabel>(view, u"accessBody"_s);
    const int oneLine = QFontMetrics(body->font()).height();
    QTRY_VERIFY(body->height() >= body->heightForWidth(body->width()));
    QVERIFY(body->width() <= 300 - 2 * 26);
    QVERIFY(body->height() > 3 * oneLine);
    // Everything below it is still on the screen.
    auto* hint = child<QLabel>(view, u"relaunchHint"_s);
    QVERIFY(hint->geometry().bottom() < view.height());
    QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
}

void TestAccessView::tabReachesEveryButton()
{
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QSet<QString> reached;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
        if (QWidget* focused = QApplication::focusWidget()) {
            reached.insert(focused->objectName());
        }
    }
    QCOMPARE(reached, (QSet<QString> { u"copyCommandButton"_s, u"openButton"_s, u"chooseButton"_s, u"retryButton"_s }));
}

void TestAccessView::listsTheBackupsFound()
{
    quillo::testing::writeFoundBackups();
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* rows = child<QListWidget>(view, u"backupList"_s);
    QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 2, loadTimeout);
    QVERIFY(rows->isVisible());
    QCOMPARE(child<QLabel>(view, u"backupsTitle"_s)->text(), L::t(u"access.backups"_s));
    int locked = 0;
    for (int row = 0; row < rows->count(); ++row) {
        const QListWidgetItem* item = rows->item(row);
        QVERIFY2(item->text().startsWith(u"Quillo’s iPhone · "_s), qPrintable(item->text()));
        const bool encrypted = item->data(Qt::UserRole).toString().endsWith(u"/locked"_s);
        QCOMPARE(drawsSomething(item->icon()), encrypted);  // the lock; a blank of its size otherwise
        QVERIFY(!item->icon().isNull());
        QCOMPARE(item->data(Qt::AccessibleTextRole).toString().endsWith(u", Encrypted"_s), encrypted);
        locked += encrypted ? 1 : 0;
    }
    QCOMPARE(locked, 1);
    // The command that makes a backup stays, also once backups are found.
    QVERIFY(child<QLabel>(view, u"backupCommand"_s)->isVisible());
}

void TestAccessView::unreadableFolderIsToldNotOpened()
{
    quillo::testing::writeFoundBackups();
    // A backup whose Manifest.db went missing in the copy, and no other: it is listed all the same.
    QVERIFY(QFile::remove(backupsFolder() + u"/plain/Manifest.db"_s));
    QVERIFY(QDir(backupsFolder() + u"/locked"_s).removeRecursively());
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* rows = child<QListWidget>(view, u"backupList"_s);
    QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 1, loadTimeout);
    QVERIFY(rows->isVisible());
    QCOMPARE(child<QLabel>(view, u"backupsHint"_s)->text(), u"Select a backup to open it"_s);
    QVERIFY(child<QLabel>(view, u"backupsHint"_s)->isVisible());
    QListWidgetItem* unreadable = rows->item(0);
    QCOMPARE(unreadable->text(), u"plain · "_s + L::t(u"error.notabackup"_s));
    QVERIFY(!unreadable->flags().testFlag(Qt::ItemIsEnabled));  // drawn dimmed
    const Model::Stage before = m_model->stage();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(unreadable).center());
    QTest::qWait(50);
    QVERIFY(!m_model->readsBackup());
    QCOMPARE(m_model->stage(), before);  // nothing started
}

void TestAccessView::rowOpensItsBackup_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<Model::Stage>("stage");
    QTest::newRow("plain") << u"/plain"_s << Model::Stage { Case::list };
    QTest::newRow("encrypted") << u"/locked"_s << Model::Stage::password(quillo::MessagesError::needsPassword);
}

void TestAccessView::rowOpensItsBackup()
{
    QFETCH(QString, folder);
    QFETCH(Model::Stage, stage);
    quillo::testing::writeFoundBackups();
    writeHistory();  // a poll that ran on would load it
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* rows = child<QListWidget>(view, u"backupList"_s);
    QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 3, loadTimeout);
    QCOMPARE(rows->item(0)->text(), L::t(u"access.live"_s));
    const QList<QListWidgetItem*> found = rows->findItems(u"iPhone"_s, Qt::MatchContains);
    const auto item = std::find_if(found.cbegin(), found.cend(),
        [&](const QListWidgetItem* each) { return each->data(Qt::UserRole).toString().endsWith(folder); });
    QVERIFY(item != found.cend());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(*item).center());
    QVERIFY(m_model->readsBackup());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage(), stage, loadTimeout);
    if (stage.is == Case::list) {
        QCOMPARE(m_model->conversations().size(), 1);
        QCOMPARE(m_model->openBackup()->deviceName, u"Quillo’s iPhone"_s);
    }
}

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
    QVERIFY(!m_model->readsBackup());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
}

void TestAccessView::chooserGoesBackToTheOpenHistory()
{
    writeHistory();
    m_model->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
    m_model->setQuery(u"x"_s);
    m_model->choose();
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.findChild<BigButton*>(u"retryButton"_s) == nullptr);
    // The history open is marked, and the first run's help is left out.
    auto* rows = child<QListWidget>(view, u"backupList"_s);
    QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 1, loadTimeout);
    QCOMPARE(rows->item(0)->text(), L::t(u"access.live"_s) + u" · open now"_s);
    QVERIFY(!child<QLabel>(view, u"relaunchHint"_s)->isVisible());
    QTest::mouseClick(child<BigButton>(view, u"backButton"_s), Qt::LeftButton);
    QCOMPARE(m_model->stage(), Model::Stage { Case::list });
    QCOMPARE(m_model->query(), u"x"_s);
    QCOMPARE(m_model->conversations().size(), 1);
}

void TestAccessView::backFromThePasswordIsOnItsRow()
{
    quillo::testing::writeFoundBackups();
    m_model->findBackups();
    QTRY_COMPARE_WITH_TIMEOUT(m_model->backups().size(), 2, loadTimeout);
    const QString locked = backupsFolder() + u"/locked"_s;
    m_model->readBackup(locked);
    m_model->start();
    QTRY_COMPARE_WITH_TIMEOUT(
        m_model->stage(), Model::Stage::password(quillo::MessagesError::needsPassword), loadTimeout);
    m_model->choose();
    const QSignalSpy found(m_model.get(), &Model::objectWillChange);
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto* rows = child<QListWidget>(view, u"backupList"_s);
    QCOMPARE(QApplication::focusWidget(), rows);
    QVERIFY(rows->currentItem() != nullptr);
    QCOMPARE(rows->currentItem()->data(Qt::UserRole).toString(), locked);
    // The screen looks for backups again and refills the rows; the row stays current, and Return
    // opens it.
    QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), loadTimeout);
    QCoreApplication::processEvents();
    QVERIFY(rows->currentItem() != nullptr);
    QCOMPARE(rows->currentItem()->data(Qt::UserRole).toString(), locked);
    QTest::keyClick(rows, Qt::Key_Return);
    QCOMPARE(m_model->backupFolder(), locked);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_model->stage(), Model::Stage::password(quillo::MessagesError::needsPassword), loadTimeout);
}

void TestAccessView::enteringTheBackupsFramesARow()
{
    quillo::testing::writeFoundBackups();
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto* rows = child<QListWidget>(view, u"backupList"_s);
    QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 2, loadTimeout);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(view, u"chooseButton"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), rows);
    QVERIFY(rows->currentItem() != nullptr);
    QVERIFY(rows->selectedItems().isEmpty());
    const QRect row = rows->visualItemRect(rows->currentItem());
    const QImage shot = rows->viewport()->grab(row).toImage().scaled(row.size());
    const QColor base = rows->palette().color(QPalette::Base);
    const QColor ring = shot.pixelColor(1, row.height() / 2);
    QVERIFY2(quillo::ui::contrast(ring, base) >= quillo::ui::distinctContrast,
        qPrintable(ring.name() + u" on "_s + base.name()));
    // Found again, the rows keep that row current, still unselected.
    const QString current = rows->currentItem()->data(Qt::UserRole).toString();
    const QSignalSpy found(m_model.get(), &Model::objectWillChange);
    m_model->findBackups();
    QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), loadTimeout);
    QCoreApplication::processEvents();
    QVERIFY(rows->currentItem() != nullptr);
    QCOMPARE(rows->currentItem()->data(Qt::UserRole).toString(), current);
    QVERIFY(rows->selectedItems().isEmpty());
}

void TestAccessView::lockStandsOut_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QPalette();
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x2D, 0x2D, 0x2D));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Text, QColor(0xF2, 0xF2, 0xF2));
    // A light blue selection under near-white text, as some dark themes pair them.
    dark.setColor(QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
    dark.setColor(QPalette::HighlightedText, QColor(0xFC, 0xFC, 0xFC));
    QTest::newRow("dark") << dark;
}

void TestAccessView::lockStandsOut()
{
    QFETCH(QPalette, palette);
    quillo::testing::writeFoundBackups();
    const QPalette original = QApplication::palette();
    QApplication::setPalette(palette);
    AccessView view(*m_model, m_workspace);
    auto* rows = child<QListWidget>(view, u"backupList"_s);
    QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 2, loadTimeout);
    QApplication::setPalette(original);
    const QList<QListWidgetItem*> locked = rows->findItems(u"iPhone"_s, Qt::MatchContains);
    const auto item = std::find_if(locked.cbegin(), locked.cend(),
        [](const QListWidgetItem* each) { return each->data(Qt::UserRole).toString().endsWith(u"/locked"_s); });
    QVERIFY(item != locked.cend());
    // On the list, and on a selected row, whose fill the list may deepen.
    for (const auto& [mode, background] : { std::pair { QIcon::Normal, rows->palette().color(QPalette::Base) },
             std::pair { QIcon::Selected, rows->palette().color(QPalette::Highlight) } }) {
        const QColor lock = strongestOn((*item)->icon().pixmap(16, mode), background);
        QVERIFY2(quillo::ui::contrast(lock, background) >= quillo::ui::distinctContrast,
            qPrintable(lock.name() + u" on "_s + background.name()));
    }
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
    connect(&answer, &QTimer::timeout, &view, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            answer.stop();
            QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
            QCOMPARE(dialog->directory().absolutePath(), backupsFolder());  // where backups are kept
            dialog->setDirectory(folder);  // with nothing selected in it, the folder itself is chosen
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog takes the chosen folder in its own accept()
        }
    });
    answer.start(50);
    QTest::mouseClick(child<BigButton>(view, u"chooseButton"_s), Qt::LeftButton);
    QVERIFY(m_model->readsBackup());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage(), stage, loadTimeout);
    auto* failure = child<QLabel>(view, u"failureMessage"_s);
    if (stage.is == Case::error) {
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(failure->text().endsWith(L::t(u"error.notabackup"_s)));
    } else {
        QCOMPARE(m_model->openBackup()->path, backupsFolder() + u"/plain"_s);
        QVERIFY(!failure->isVisible());
    }
}

QTEST_MAIN(TestAccessView)
#include "TestAccessView.moc"
