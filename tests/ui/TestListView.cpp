/*
 * Checks the list screen around its list: the message of an empty history, the states of the save
 * button, the order of the Tab key, the line naming the open history and the way to another one.
 * Some tests open the screen on a written history and act on it. Others load the model first, put
 * it into the state they need and then show the view, which must come up right from the start.
 * Stages set by hand stand for work in progress without running any.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "l10n/L10n.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/SampleBackups.h"
#include "tests/ui/ListScreen.h"
#include "tools/HistoryWriter.h"
#include "ui/ConversationListModel.h"

using namespace Qt::StringLiterals;
using quillo::ContactsAuthorization;
namespace L = quillo::L;
using quillo::MemoryAddressBook;
using quillo::tools::HistoryWriter;
using Case = quillo::Model::Stage::Case;

class TestListView : public quillo::testing::ListScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void emptyStoreShowsTheMessage_data();
    void emptyStoreShowsTheMessage();
    void saveWaitsForASelection();
    void savingDisablesButKeepsOpacity();
    void returnOnTheSaveButtonSaves();
    void tabReachesEveryControl();
    void saysWhichHistoryIsOpen();
    void offersAnotherHistory_data();
    void offersAnotherHistory();
};

// The message must not depend on the query: a history without conversations says so even while a
// search is typed, unlike a search that finds nothing in a filled one.
void TestListView::emptyStoreShowsTheMessage_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("no search") << QString();
    QTest::newRow("search") << u"ann"_s;
}

void TestListView::emptyStoreShowsTheMessage()
{
    QFETCH(QString, query);
    // Finished without adding anything, which leaves a history that opens but holds no
    // conversations.
    HistoryWriter(QDir::homePath()).finish();
    m_model = loadedModel();
    m_model->setQuery(query);
    show();
    QLabel* empty = child<QLabel>(u"emptyMessage"_s);
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->text(), u"No conversations in this history."_s);
    QVERIFY(!list()->isVisible());
}

void TestListView::saveWaitsForASelection()
{
    writeHistory();
    open();
    QCOMPARE(save()->text(), u"Save conversation"_s);
    QVERIFY(!save()->isEnabled());
    QCOMPARE(save()->opacity(), 0.45);
    // A click on the disabled button must not start a save, so the stage stays at the list.
    QTest::mouseClick(save(), Qt::LeftButton);
    QCOMPARE(m_model->stage().is, Case::list);

    clickRow(list(), u"Team"_s);
    QVERIFY(m_model->selected().has_value());
    QCOMPARE(m_model->selected()->title, u"Team"_s);
    QTRY_VERIFY(save()->isEnabled());
    QCOMPARE(save()->opacity(), 1.0);
}

void TestListView::savingDisablesButKeepsOpacity()
{
    writeHistory();
    m_model = loadedModel();
    m_model->setSelected(m_model->conversations().first());
    // Set by hand, so no save is running that could finish and change the stage during the checks.
    m_model->setStage({ Case::saving });
    show();
    QCOMPARE(save()->text(), u"Exporting…"_s);
    QVERIFY(!save()->isEnabled());
    // Disabled, but not faded to 0.45 as it is when nothing is selected: the button is busy and
    // its text has to stay readable.
    QCOMPARE(save()->opacity(), 1.0);
    QTest::mouseClick(save(), Qt::LeftButton);
    QCOMPARE(m_model->stage().is, Case::saving);

    m_model->setStage({ Case::list });
    QTRY_COMPARE(save()->text(), u"Save conversation"_s);
    // The selection made before saving is still there, so the button works again without another
    // choice.
    QVERIFY(save()->isEnabled());
}

void TestListView::returnOnTheSaveButtonSaves()
{
    writeHistory();
    m_model = loadedModel();
    m_model->setSelected(m_model->conversations().first());
    show();
    save()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(save(), Qt::Key_Return);
    QCOMPARE(m_model->stage().is, Case::saving);
    // Waiting for the end also keeps the save from running on after the test is over.
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::done, loadTimeout);
}

void TestListView::tabReachesEveryControl()
{
    writeHistory();
    auto book = std::make_shared<MemoryAddressBook>();
    // Access is denied so that the screen offers the contacts buttons, where the walk by Tab
    // begins.
    book->setStatus(ContactsAuthorization::denied);
    m_model = loadedModel(book);
    // A disabled save button takes no focus, nor do the period's dates before the span is known.
    m_model->setSelected(m_model->conversations().first());
    // The dates are among the stops below, so the walk has to wait until the first message's time
    // is known.
    QTRY_VERIFY(m_model->firstMessage().has_value());
    show();
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QWidget* allow = child<QWidget>(u"allowContactsButton"_s);
    allow->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(allow->hasFocus());
    for (const QString& next : { u"closeContactsButton"_s, u"searchField"_s, u"conversationList"_s, u"periodChoice"_s,
             u"periodFrom"_s, u"periodTo"_s, u"saveButton"_s }) {
        // Each Tab goes to whatever has the focus now, so the walk follows the real chain, and a
        // missing or extra stop fails at the first name that differs.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        QVERIFY(!QApplication::focusWidget()->accessibleName().isEmpty());
    }
}

void TestListView::saysWhichHistoryIsOpen()
{
    writeHistory();
    open();
    // The same label is read again after the backup is opened, so the view has to update it in
    // place; a rebuilt screen would leave this pointer dangling.
    auto* line = child<QLabel>(u"openHistory"_s);
    QCOMPARE(line->text(), L::t(u"list.live"_s));
    QCOMPARE(line->text(), u"From the \u201CLibrary/Messages\u201D folder in your home folder"_s);

    const QString backup = QDir::home().filePath(u"backup"_s);
    // The backup is made from the history written above, which must therefore exist first.
    quillo::testing::writeBackupOf(QDir::home().filePath(u"Library/Messages/chat.db"_s), backup);
    m_model->readBackup(backup);
    m_model->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stage().is, Case::list, loadTimeout);
    // The backup's device name and its date, in the locale's medium style.
    const QString date = quillo::ui::ConversationListModel().date(756'000'000);
    // The expected line is built with this same date, so an empty or wrong one could match on both
    // sides; the year pins it down.
    QVERIFY(date.endsWith(u", 2024"_s));
    QTRY_COMPARE(line->text(), u"From the iPhone backup: Quillo\u2019s iPhone, "_s + date);
}

void TestListView::offersAnotherHistory_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("click") << false;
    QTest::newRow("Return") << true;
}

void TestListView::offersAnotherHistory()
{
    QFETCH(bool, byKeyboard);
    writeHistory();
    open();
    auto* other = child<QPushButton>(u"otherHistoryButton"_s);
    QCOMPARE(other->text(), u"Open another history"_s);
    QCOMPARE(other->accessibleName(), other->text());
    m_model->setStage({ Case::saving });
    // The stage is set twice just to see the button go off during a save and come back; it has to
    // be enabled again before it is used below.
    QTRY_VERIFY(!other->isEnabled());
    m_model->setStage({ Case::list });
    QTRY_VERIFY(other->isEnabled());
    if (byKeyboard) {
        other->setFocus(Qt::TabFocusReason);
        QTest::keyClick(other, Qt::Key_Return);
    } else {
        QTest::mouseClick(other, Qt::LeftButton);
    }
    // Compared without waiting, for the key as for the click: either must lead to the chooser
    // directly.
    QCOMPARE(m_model->stage().is, Case::choose);
    QCOMPARE(m_model->conversations().size(), 3);  // the history stays open behind the chooser
}

QTEST_MAIN(TestListView)
#include "TestListView.moc"
