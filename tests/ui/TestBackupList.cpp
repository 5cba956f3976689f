/*
 * Checks the list of histories on the access screen: which rows it shows, what opening one does,
 * and how the focus and the lock look. Most tests write sample backups, of which one is "plain"
 * and one is "locked", then wait until the rows are filled, as the search ends after the view is
 * made. Rows are told apart by the folder path kept under Qt::UserRole, since both samples show
 * the same device name. Clicks and keys go to the list, and the results are read from the model.
 */
#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include "l10n/L10n.h"
#include "tests/support/Child.h"
#include "tests/support/SampleBackups.h"
#include "tests/ui/AccessScreen.h"
#include "ui/AccessView.h"
#include "ui/BigButton.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;
using quillo::AccessView;
using quillo::BigButton;
using quillo::Model;
namespace L = quillo::L;
using Case = quillo::Model::Stage::Case;
using quillo::testing::child;

namespace {

// A single pixel that is not fully transparent is enough, so a blank icon gives false although it
// is not null.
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
    // Starting from the background means that a pixmap without an opaque pixel gives the
    // background back, which cannot stand out from itself.
    QColor found = background;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Half-transparent pixels at the edges are passed over, as their own colour is not the
            // one seen once they are blended with what lies under them.
            if (pixel.alpha() == 255
                && quillo::ui::contrast(pixel, background) > quillo::ui::contrast(found, background)) {
                found = pixel;
            }
        }
    }
    return found;
}

}  // namespace

class TestBackupList : public quillo::testing::AccessScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void listsTheBackupsFound();
    void unreadableFolderIsToldNotOpened();
    void rowOpensItsBackup_data();
    void rowOpensItsBackup();
    void chooserGoesBackToTheOpenHistory();
    void backFromThePasswordIsOnItsRow();
    void enteringTheBackupsFramesARow();
    void lockStandsOut_data();
    void lockStandsOut();
};

// No order of the rows is assumed: each row's path tells whether it is the encrypted one, and its
// icon and accessible text have to agree with that.
void TestBackupList::listsTheBackupsFound()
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
        // A reader cannot see the lock, so the row's accessible text has to say the same in words.
        QCOMPARE(item->data(Qt::AccessibleTextRole).toString().endsWith(u", Encrypted"_s), encrypted);
        locked += encrypted ? 1 : 0;
    }
    // Without this count the loop would also pass if neither row, or both, were encrypted.
    QCOMPARE(locked, 1);
    // The command that makes a backup stays, also once backups are found.
    QVERIFY(child<QLabel>(view, u"backupCommand"_s)->isVisible());
}

void TestBackupList::unreadableFolderIsToldNotOpened()
{
    quillo::testing::writeFoundBackups();
    // A backup whose Manifest.db went missing in the copy, and no other: it is listed all the same.
    QVERIFY(QFile::remove(backupsFolder() + u"/plain/Manifest.db"_s));
    // With the other backup gone, the only row is the unreadable one, and the list has to show
    // even so.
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
    // With the manifest missing, the row is named after its folder and gives the reason in place
    // of the device's name.
    QCOMPARE(unreadable->text(), u"plain · "_s + L::t(u"error.notabackup"_s));
    QVERIFY(!unreadable->flags().testFlag(Qt::ItemIsEnabled));  // drawn dimmed
    const Model::Stage before = m_model->stage();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(unreadable).center());
    // An opening might show only after some events, so they get time to run before nothing is said
    // to have happened.
    QTest::qWait(50);
    QVERIFY(!m_model->readsBackup());
    QCOMPARE(m_model->stage(), before);  // nothing started
}

// A plain backup goes straight to its conversations, while an encrypted one stops to ask for its
// password.
void TestBackupList::rowOpensItsBackup_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<Model::Stage>("stage");
    QTest::newRow("plain") << u"/plain"_s << Model::Stage { Case::list };
    QTest::newRow("encrypted") << u"/locked"_s << Model::Stage::password(quillo::MessagesError::needsPassword);
}

// The live history and both backups are there together, which makes three rows with the live one
// first. The backup is then picked by the end of its path, as the order of the two is not relied
// on.
void TestBackupList::rowOpensItsBackup()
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
    // The model is set on the backup by the click itself; only its loading is awaited.
    QVERIFY(m_model->readsBackup());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage(), stage, loadTimeout);
    if (stage.is == Case::list) {
        QCOMPARE(m_model->conversations().size(), 1);
        QCOMPARE(m_model->openBackup()->deviceName, u"Quillo’s iPhone"_s);
    }
}

// Opens the live history, goes to the chooser and comes back. The query is set beforehand because
// it would show whether the open history was kept or started afresh.
void TestBackupList::chooserGoesBackToTheOpenHistory()
{
    writeHistory();
    m_model->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
    m_model->setQuery(u"x"_s);
    m_model->choose();
    AccessView view(*m_model, m_workspace);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // child() is for widgets that have to exist, so findChild is used where none is expected.
    QVERIFY(view.findChild<BigButton*>(u"retryButton"_s) == nullptr);
    // The history open is marked, and the first run's help is left out.
    auto* rows = child<QListWidget>(view, u"backupList"_s);
    QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 1, loadTimeout);
    QCOMPARE(rows->item(0)->text(), L::t(u"access.live"_s) + u" · open now"_s);
    QVERIFY(!child<QLabel>(view, u"relaunchHint"_s)->isVisible());
    QTest::mouseClick(child<BigButton>(view, u"backButton"_s), Qt::LeftButton);
    // Compared with no wait, so going back has to return to the history already loaded.
    QCOMPARE(m_model->stage(), Model::Stage { Case::list });
    QCOMPARE(m_model->query(), u"x"_s);
    QCOMPARE(m_model->conversations().size(), 1);
}

// Coming back from the password screen, the locked backup's row has to have the focus and be
// current, both at once and after the rows have been filled again, so that Return is enough to
// open it.
void TestBackupList::backFromThePasswordIsOnItsRow()
{
    quillo::testing::writeFoundBackups();
    // The model knows the backups before the view is made, so the view can fill its rows at once
    // and the focus below is compared with no wait for them.
    m_model->findBackups();
    QTRY_COMPARE_WITH_TIMEOUT(m_model->backups().size(), 2, loadTimeout);
    const QString locked = backupsFolder() + u"/locked"_s;
    m_model->readBackup(locked);
    m_model->start();
    QTRY_COMPARE_WITH_TIMEOUT(
        m_model->stage(), Model::Stage::password(quillo::MessagesError::needsPassword), loadTimeout);
    m_model->choose();
    // Made before the view, so that it also catches a change signalled while the view is being
    // made.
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
    // The signal tells only that the model is changing; the events still waiting are run so that
    // the view can refill its rows.
    QCoreApplication::processEvents();
    // The current item is asked for again rather than kept from above, as a refill may delete the
    // old items.
    QVERIFY(rows->currentItem() != nullptr);
    QCOMPARE(rows->currentItem()->data(Qt::UserRole).toString(), locked);
    QTest::keyClick(rows, Qt::Key_Return);
    QCOMPARE(m_model->backupFolder(), locked);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_model->stage(), Model::Stage::password(quillo::MessagesError::needsPassword), loadTimeout);
}

// Going back from the choose button by Shift+Tab enters the list. A row then has to be current,
// with a visible frame, yet not selected: the selection would look as if a backup had been chosen.
void TestBackupList::enteringTheBackupsFramesARow()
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
    // On a screen with a pixel ratio of 2, a row of 200 by 40 is grabbed as 400 by 80. Scaling it
    // back to the row's size lets the pixel below be given in the row's own coordinates.
    const QImage shot = rows->viewport()->grab(row).toImage().scaled(row.size());
    const QColor base = rows->palette().color(QPalette::Base);
    // A point just inside the left edge, halfway down, where the frame runs and no text or icon is
    // expected: for a row 40 high it is (1, 20).
    const QColor ring = shot.pixelColor(1, row.height() / 2);
    QVERIFY2(quillo::ui::contrast(ring, base) >= quillo::ui::distinctContrast,
        qPrintable(ring.name() + u" on "_s + base.name()));
    // Found again, the rows keep that row current, still unselected.
    const QString current = rows->currentItem()->data(Qt::UserRole).toString();
    // A new spy, made just before the search, so that changes from the first filling are not taken
    // for this one.
    const QSignalSpy found(m_model.get(), &Model::objectWillChange);
    m_model->findBackups();
    QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty(), loadTimeout);
    QCoreApplication::processEvents();
    QVERIFY(rows->currentItem() != nullptr);
    QCOMPARE(rows->currentItem()->data(Qt::UserRole).toString(), current);
    QVERIFY(rows->selectedItems().isEmpty());
}

// The default palette, and a dark one whose selection colour is close in lightness to its text,
// which is the harder case for a lock drawn on a selected row.
void TestBackupList::lockStandsOut_data()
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

// Takes the lock's strongest colour in the normal and in the selected state, and compares it with
// the colour that lies under it in that state.
void TestBackupList::lockStandsOut()
{
    QFETCH(QPalette, palette);
    quillo::testing::writeFoundBackups();
    const QPalette original = QApplication::palette();
    // Set before the view is made, so that the rows and their icons are made under the tested
    // palette.
    QApplication::setPalette(palette);
    AccessView view(*m_model, m_workspace);
    auto* rows = child<QListWidget>(view, u"backupList"_s);
    // The view is not shown in this test; its rows have to fill all the same.
    QTRY_COMPARE_WITH_TIMEOUT(rows->count(), 2, loadTimeout);
    QApplication::setPalette(original);
    const QList<QListWidgetItem*> locked = rows->findItems(u"iPhone"_s, Qt::MatchContains);
    const auto item = std::find_if(locked.cbegin(), locked.cend(),
        [](const QListWidgetItem* each) { return each->data(Qt::UserRole).toString().endsWith(u"/locked"_s); });
    QVERIFY(item != locked.cend());
    // On the list, and on a selected row, whose fill the list may deepen.
    for (const auto& [mode, background] : { std::pair { QIcon::Normal, rows->palette().color(QPalette::Base) },
             std::pair { QIcon::Selected, rows->palette().color(QPalette::Highlight) } }) {
        // The icon keeps a picture for each mode, and the selected one is asked for by name, so no
        // row has to be selected.
        const QColor lock = strongestOn((*item)->icon().pixmap(16, mode), background);
        QVERIFY2(quillo::ui::contrast(lock, background) >= quillo::ui::distinctContrast,
            qPrintable(lock.name() + u" on "_s + background.name()));
    }
}

QTEST_MAIN(TestBackupList)
#include "TestBackupList.moc"
