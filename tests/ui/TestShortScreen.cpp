/*
 * Checks that the root window fits a screen 600 pixels high and that its content scrolls instead
 * of pushing the window past the edge. The one test builds its window on fake services once the
 * language and the found backups are in place, tries the preferred size first, then the smallest,
 * and there walks the focus with Tab. Positions are compared in the coordinates of the scroll
 * area's viewport, so a control counts as seen when its whole rectangle lies inside.
 */
#include <memory>

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "model/Background.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Child.h"
#include "tests/support/SampleBackups.h"
#include "ui/RootView.h"

using namespace Qt::StringLiterals;
using quillo::RootView;
using quillo::testing::child;

// Runs on a screen of 1024 by 600 pixels (tests/ui/short-screen.json), shorter than the window
// needs for the access screen in French with two backups found.
class TestShortScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void windowStaysOnTheScreenAndScrolls();

private:
    quillo::FakeWorkspace m_workspace;
};

void TestShortScreen::initTestCase()
{
    qputenv("LANGUAGE", "fr");
    // When this fails, Qt Test skips the test function: on a taller screen the access view might
    // fit, and nothing would have to scroll.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().height(), 600);
    quillo::testing::writeFoundBackups();
}

void TestShortScreen::cleanup()
{
    // Qt Test calls this after the test function has returned, failed or not, so the window is
    // already destroyed here.
    quillo::finishBackgroundWork();
}

void TestShortScreen::windowStaysOnTheScreenAndScrolls()
{
    const auto user = std::make_shared<quillo::FakeUserSession>();
    const auto root = std::make_unique<RootView>(std::make_shared<quillo::MemoryAddressBook>(), user, m_workspace);
    const int room = root->screen()->availableGeometry().height();
    QVERIFY(root->sizeHint().height() <= room);
    root->resize(root->sizeHint());
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    QTRY_COMPARE_WITH_TIMEOUT(child<QListWidget>(*root, u"backupList"_s)->count(), 2, 20000);
    // Shows that the content really needs more height than the screen has; otherwise the next
    // check could pass without any scrolling.
    QTRY_VERIFY(child<QWidget>(*root, u"accessView"_s)->minimumHeight() > room);
    QVERIFY(root->minimumHeight() <= room);
    // The focus the screen gives its first control is scrolled into view, as Tab's is.
    const auto* scroller = child<QScrollArea>(*root, u"screenScroller"_s);
    QTRY_VERIFY(scroller->verticalScrollBar()->isVisible());
    QWidget* first = QApplication::focusWidget();
    QVERIFY(first != nullptr);
    QCOMPARE(first->objectName(), u"chooseButton"_s);
    QTRY_VERIFY2(
        scroller->viewport()->rect().contains(QRect(first->mapTo(scroller->viewport(), QPoint(0, 0)), first->size())),
        "the first focus is out of sight");
    // As small as it goes: the footer never covers the screen's area, and Tab brings each control
    // into view.
    root->resize(520, 1);
    // Qt raises the asked height of 1 to the window's minimum.
    QTRY_COMPARE(root->height(), root->minimumHeight());
    QTRY_VERIFY(scroller->verticalScrollBar()->isVisible());
    QVERIFY(scroller->geometry().bottom() < child<QWidget>(*root, u"footer"_s)->y());
    QStringList reached;
    for (int press = 0; press < 8; ++press) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from != nullptr ? from : root.get(), Qt::Key_Tab);
        const QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        reached.append(focused->objectName());
        const QRect shown(focused->mapTo(scroller->viewport(), QPoint(0, 0)), focused->size());
        QVERIFY2(scroller->viewport()->rect().contains(shown), qPrintable(focused->objectName()));
    }
    // The eight stops could also be the same few controls; this name among them shows that Tab got
    // as far as the button.
    QVERIFY2(reached.contains(u"openButton"_s), qPrintable(reached.join(u", "_s)));
}

QTEST_MAIN(TestShortScreen)
#include "TestShortScreen.moc"
