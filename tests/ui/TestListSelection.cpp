/*
 * Checks that the search field, the list and the model agree on the query and the selection,
 * whichever side changes first. Typing, clicks and keys in the view must reach the model at once,
 * so those are compared directly. Changes made in the model reach the widgets a little later and
 * are mostly waited for. The model holds the real selection, which may be a conversation the
 * current search hides, while the list shows it when its row is there.
 */
#include <optional>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "model/Background.h"
#include "tests/ui/ListScreen.h"
#include "ui/Toolkit.h"

using namespace Qt::StringLiterals;
using quillo::Conversation;
using quillo::Model;

class TestListSelection : public quillo::testing::ListScreenTest
{
    Q_OBJECT

private Q_SLOTS:
    void searchWritesEveryKeystroke();
    void outsideQueryShowsInTheField();
    void selectionSurvivesAHidingSearch();
    void modelSelectionShowsInTheList();
    void arrowKeysMoveTheSelection();
    void enteringTheListFramesARow_data();
    void enteringTheListFramesARow();
};

void TestListSelection::searchWritesEveryKeystroke()
{
    writeHistory();
    open();
    QCOMPARE(search()->placeholderText(), u"Search"_s);
    QTest::keyClick(search(), Qt::Key_T);
    // Compared after each key without waiting: the query may not be held back until typing pauses,
    // though the list itself may follow later.
    QCOMPARE(m_model->query(), u"t"_s);
    QTest::keyClick(search(), Qt::Key_E);
    QCOMPARE(m_model->query(), u"te"_s);
    QTRY_COMPARE(visibleTitles(list()), QStringList { u"Team"_s });
    // No match gives an empty list, not the message of an empty store.
    QTest::keyClick(search(), Qt::Key_X);
    QCOMPARE(m_model->query(), u"tex"_s);
    QTRY_COMPARE(list()->model()->rowCount(), 0);
    QVERIFY(list()->isVisible());
    QVERIFY(!child<QLabel>(u"emptyMessage"_s)->isVisible());
    // Selecting all first lets one Backspace clear the three letters, which must bring back the
    // full list.
    search()->selectAll();
    QTest::keyClick(search(), Qt::Key_Backspace);
    QCOMPARE(m_model->query(), QString());
    QTRY_COMPARE(list()->model()->rowCount(), 3);
}

void TestListSelection::outsideQueryShowsInTheField()
{
    writeHistory();
    open();
    QTest::keyClicks(search(), u"team"_s);
    // The cursor is put inside the word on purpose. Setting a line edit's text moves the cursor to
    // the end, so if the selection's update wrote the query back into the field, it would land at
    // 4 instead of 2.
    search()->setCursorPosition(2);
    m_model->setSelected(m_model->conversations().first());
    QTRY_COMPARE(selectedTitles(list()), QStringList { u"Team"_s });
    QCOMPARE(search()->cursorPosition(), 2);
    m_model->setQuery(u"bob"_s);
    QTRY_COMPARE(search()->text(), u"bob"_s);
    QTRY_COMPARE(visibleTitles(list()), QStringList { u"bob@example.com"_s });
}

void TestListSelection::selectionSurvivesAHidingSearch()
{
    writeHistory();
    open();
    clickRow(list(), u"Team"_s);
    // A copy, to compare with after the search has hidden the row.
    const std::optional<Conversation> chosen = m_model->selected();
    QVERIFY(chosen.has_value());

    QTest::keyClicks(search(), u"bob"_s);
    QTRY_COMPARE(visibleTitles(list()), QStringList { u"bob@example.com"_s });
    // The list has nothing selected, yet the model keeps its choice and it can still be saved. The
    // emptied selection of the list must therefore not be taken for the user's deselecting.
    QVERIFY(selectedTitles(list()).isEmpty());
    QCOMPARE(m_model->selected(), chosen);
    QVERIFY(save()->isEnabled());

    m_model->setQuery(QString());
    QTRY_COMPARE(list()->model()->rowCount(), 3);
    // Clearing the query is enough to bring the row's selection back; nothing selects it again
    // here.
    QCOMPARE(selectedTitles(list()), QStringList { u"Team"_s });
    QCOMPARE(m_model->selected(), chosen);

    // A row picked in a filtered list selects that conversation of the whole list.
    m_model->setQuery(u"+33"_s);
    QTRY_COMPARE(list()->model()->rowCount(), 1);
    clickRow(list(), u"+33612345678"_s);
    // The clicked row is 0 in the filtered list but the conversation is at 1 in the whole list.
    // Using the row as an index into the whole list would select Team.
    QCOMPARE(m_model->selected(), std::optional<Conversation>(m_model->conversations()[1]));
}

void TestListSelection::modelSelectionShowsInTheList()
{
    writeHistory();
    open();
    // Showing the model's selection, and its first message's time, writes nothing back into the
    // model: the writes are the two selections, the time and the empty periods the model reads.
    QSignalSpy writes(m_model.get(), &Model::objectWillChange);
    m_model->setSelected(m_model->conversations()[2]);
    QTRY_COMPARE(selectedTitles(list()), QStringList { u"bob@example.com"_s });
    QTRY_VERIFY(m_model->firstMessage().has_value());
    // Work still running could write to the model later. Finishing it and letting the event loop
    // run for a moment gets those writes counted before the selection is cleared.
    quillo::finishBackgroundWork();
    QTest::qWait(20);
    m_model->setSelected(std::nullopt);
    QTRY_VERIFY(selectedTitles(list()).isEmpty());
    // An exact count: one write back from the list would make it five.
    QCOMPARE(writes.size(), 4);
    QCOMPARE(m_model->selected(), std::nullopt);
}

void TestListSelection::arrowKeysMoveTheSelection()
{
    writeHistory();
    open();
    clickRow(list(), u"Team"_s);
    QTest::keyClick(list(), Qt::Key_Down);
    QCOMPARE(m_model->selected()->title, u"+33612345678"_s);
    QTRY_COMPARE(selectedTitles(list()), QStringList { u"+33612345678"_s });
    QTest::keyClick(list(), Qt::Key_Down);
    QCOMPARE(m_model->selected()->title, u"bob@example.com"_s);
    QTest::keyClick(list(), Qt::Key_Up);
    QCOMPARE(m_model->selected()->title, u"+33612345678"_s);
    QTRY_COMPARE(selectedTitles(list()), QStringList { u"+33612345678"_s });
}

void TestListSelection::enteringTheListFramesARow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("Space selects the framed row") << static_cast<int>(Qt::Key_Space) << QStringList { u"Team"_s };
    QTest::newRow("Down moves on and selects") << static_cast<int>(Qt::Key_Down) << QStringList { u"+33612345678"_s };
    // Tab moves the focus on without touching the selection, so both the list and the model stay
    // empty.
    QTest::newRow("Tab leaves it unselected") << static_cast<int>(Qt::Key_Tab) << QStringList {};
}

void TestListSelection::enteringTheListFramesARow()
{
    QFETCH(int, key);
    QFETCH(QStringList, selected);
    writeHistory();
    open();
    // Without an active window the application has no focus widget, and the checks below would
    // compare against null.
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QCOMPARE(QApplication::focusWidget(), search());
    QTest::keyClick(search(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list());
    // The first row is current, framed by the focus ring, and not selected.
    QCOMPARE(list()->currentIndex().row(), 0);
    QVERIFY(selectedTitles(list()).isEmpty());
    QVERIFY(!m_model->selected());
    const QRect row = list()->visualRect(list()->currentIndex());
    const QImage shot = list()->viewport()->grab(row).toImage().scaled(row.size());
    const QColor base = list()->palette().color(QPalette::Base);
    // Taken near the left edge at half height, where the ring runs and no text does.
    const QColor ring = shot.pixelColor(7, row.height() / 2);
    QVERIFY2(quillo::ui::contrast(ring, base) >= quillo::ui::distinctContrast,
        qPrintable(ring.name() + u" on "_s + base.name()));
    QTest::keyClick(list(), Qt::Key(key));
    QCOMPARE(selectedTitles(list()), selected);
    // The model must agree with the list: a conversation chosen for Space and Down, none for Tab.
    QCOMPARE(m_model->selected().has_value(), !selected.isEmpty());
}

QTEST_MAIN(TestListSelection)
#include "TestListSelection.moc"
