#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "model/Model.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Child.h"
#include "tests/ui/RootScreen.h"

using namespace Qt::StringLiterals;
using quillo::ContactsAuthorization;
using quillo::RootView;
using Case = quillo::Model::Stage::Case;
using quillo::testing::child;

class TestWindowSize : public quillo::testing::RootScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void sizes();
    void nothingOverlapsAtTheMinimumWidth();
    void saveStaysInSightAtTheMinimumSize();
    void saveStaysInSightInEveryLanguage_data();
    void saveStaysInSightInEveryLanguage();
};

void TestWindowSize::sizes()
{
    const std::unique_ptr<RootView> root = makeRoot();
    QCOMPARE(root->sizeHint(), QSize(560, 660));
    root->resize(root->sizeHint());
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    QVERIFY(root->minimumWidth() >= 520);
    QVERIFY(root->minimumHeight() >= 600);
    root->resize(300, 300);
    QVERIFY(root->width() >= 520 && root->height() >= 600);

    QWidget* header = child<QWidget>(*root, u"header"_s);
    QCOMPARE(header->layout()->contentsMargins(), QMargins(22, 14, 22, 14));
    QCOMPARE(header->layout()->spacing(), 10);
    QCOMPARE(child<QLabel>(*root, u"appIcon"_s)->size(), QSize(30, 30));
    QCOMPARE(child<QLabel>(*root, u"appIcon"_s)->pos(), QPoint(22, (header->height() - 30) / 2));
    QLabel* title = child<QLabel>(*root, u"headerTitle"_s);
    QCOMPARE(title->font().pointSizeF(), 17 * 0.75);
    QCOMPARE(title->font().weight(), QFont::DemiBold);
    QCOMPARE(title->x(), 22 + 30 + 10);

    QCOMPARE(child<QFrame>(*root, u"topDivider"_s)->frameShape(), QFrame::HLine);
    QCOMPARE(child<QFrame>(*root, u"topDivider"_s)->width(), root->width());
    QCOMPARE(child<QFrame>(*root, u"bottomDivider"_s)->frameShape(), QFrame::HLine);

    QWidget* footer = child<QWidget>(*root, u"footer"_s);
    QCOMPARE(footer->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    QLabel* note = child<QLabel>(*root, u"privacyNote"_s);
    QCOMPARE(note->font().pointSizeF(), 12 * 0.75);
    QVERIFY(note->wordWrap());
    QCOMPARE(note->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(footer->geometry().bottom() + 1, root->height());
}

void TestWindowSize::nothingOverlapsAtTheMinimumWidth()
{
    // In French the footer wraps at the minimum width, and the access screen needs every line of
    // its texts: the window grows rather than let the footer cover the screen.
    const std::unique_ptr<RootView> root = makeRoot();
    root->resize(520, 600);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    QTRY_COMPARE(shownScreens(*root), QStringList { u"accessView"_s });
    // As small as it goes: a window manager allows the window its minimum size and no less.
    root->resize(520, 1);
    auto* note = child<QLabel>(*root, u"privacyNote"_s);
    QTRY_VERIFY(note->height() >= note->heightForWidth(note->width()));
    QTest::qWait(50);
    root->resize(520, 1);
    QTest::qWait(50);
    QVERIFY(note->heightForWidth(note->width()) > QFontMetrics(note->font()).height());
    QTRY_VERIFY(root->height() >= root->minimumHeight());
    const QWidget* screen = child<QWidget>(*root, u"accessView"_s);
    const QWidget* footer = child<QWidget>(*root, u"footer"_s);
    QTRY_VERIFY(screen->mapTo(root.get(), QPoint(0, screen->height())).y() <= footer->y());
    const QWidget* hint = child<QWidget>(*root, u"relaunchHint"_s);
    QVERIFY(hint->mapTo(root.get(), QPoint(0, hint->height())).y() <= footer->y());
}

void TestWindowSize::saveStaysInSightAtTheMinimumSize()
{
    // Many conversations, names that ask for the address book, and the banner opened by Allow: the
    // list gives way, and the screen needs no scrolling.
    writeHistory();
    auto book = std::make_shared<quillo::MemoryAddressBook>();
    book->setStatus(ContactsAuthorization::denied);
    const auto root = std::make_unique<RootView>(book, m_user, m_workspace);
    root->resize(520, 600);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    QTRY_COMPARE_WITH_TIMEOUT(root->model().stage().is, Case::list, loadTimeout);
    // The window shows the list on the turn of the event loop after the stage changed.
    QTRY_COMPARE(shownScreens(*root), QStringList { u"listView"_s });
    QTRY_VERIFY(child<QWidget>(*root, u"contactsBanner"_s)->isVisible());
    QTest::mouseClick(child<QPushButton>(*root, u"allowContactsButton"_s), Qt::LeftButton);
    QTRY_VERIFY(child<QWidget>(*root, u"contactsWhere"_s)->isVisible());
    root->resize(520, 1);
    QTest::qWait(50);
    QTRY_COMPARE(root->height(), root->minimumHeight());
    const auto* scroller = child<QScrollArea>(*root, u"screenScroller"_s);
    // The footer's lines and the window's minimum settle over a few turns of the event loop.
    QTRY_COMPARE(scroller->verticalScrollBar()->maximum(), 0);
    const QWidget* save = child<QWidget>(*root, u"saveButton"_s);
    QTRY_VERIFY(
        scroller->viewport()->rect().contains(QRect(save->mapTo(scroller->viewport(), QPoint(0, 0)), save->size())));
    const auto* list = child<QListView>(*root, u"conversationList"_s);
    QVERIFY(list->height() >= list->sizeHintForRow(0));
}

// The texts' lengths differ by language, and the language is chosen once per process: each runs
// the test above in a process of its own.
void TestWindowSize::saveStaysInSightInEveryLanguage_data()
{
    QTest::addColumn<QString>("language");
    for (const QString& language : { u"fr"_s, u"en"_s, u"es"_s, u"pt"_s, u"nl"_s }) {
        QTest::newRow(qPrintable(language)) << language;
    }
}

void TestWindowSize::saveStaysInSightInEveryLanguage()
{
    QFETCH(QString, language);
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUILLO_TEST_LANGUAGE"_s, language);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), { u"saveStaysInSightAtTheMinimumSize"_s });
    QVERIFY(run.waitForFinished(loadTimeout * 2));
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());
}

QTEST_MAIN(TestWindowSize)
#include "TestWindowSize.moc"
