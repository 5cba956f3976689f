/*
 * Checks the choice of a period at two levels: the plain functions that turn a preset into dates
 * and back, and the view that offers them for a selected conversation. Each view test calls
 * open(), which writes a history of two messages into an emptied home folder, loads it into a
 * model, and shows the view with a clock that stands still. Choices made in the view are then read
 * back from the model's period. init() empties the home folder first, and cleanup() takes down the
 * view before the model.
 */
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>

#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Child.h"
#include "tools/HistoryWriter.h"
#include "ui/PeriodPresets.h"
#include "ui/PeriodView.h"

using namespace Qt::StringLiterals;
using quillo::Model;
using quillo::Period;
using quillo::testing::child;
using quillo::ui::PeriodPreset;
using quillo::ui::PeriodView;
using quillo::ui::Span;
using Case = quillo::Model::Stage::Case;

namespace {

constexpr int timeout = 20000;
// Noon UTC of the conversation's first and last days, in seconds since 2001-01-01.
constexpr qint64 firstNoon = 699364800;  // 2023-03-01
// Days times 86400, plus half a day: 722174400 / 86400 = 8358.5, so 8358 days after 2001-01-01, at
// noon.
constexpr qint64 lastNoon = 722174400;  // 2023-11-20
// The presets count from today, so a real clock would change the expected dates from day to day.
const QDate today(2024, 6, 15);

}  // namespace

// Lets the enum travel through a QVariant, which is how a test's data column is stored and
// fetched.
Q_DECLARE_METATYPE(PeriodPreset)

// The period below the list, against a fixed today.
class TestPeriodView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void presets_data();
    void presets();
    void showsTheSpanAndStartsWithEveryMessage();
    void presetThatSelectsNothingIsSkipped();
    void presetInAGapIsDisabled();
    void datesWriteThePeriod();

private:
    // Shows the view on a conversation of two messages, the first at `first`, against `now`.
    void open(qint64 first = firstNoon, QDate now = today);
    // These three look into m_view, so open() must have run before they are called.
    QComboBox* choice() const { return child<QComboBox>(*m_view, u"periodChoice"_s); }
    QDateEdit* from() const { return child<QDateEdit>(*m_view, u"periodFrom"_s); }
    QDateEdit* to() const { return child<QDateEdit>(*m_view, u"periodTo"_s); }

    std::shared_ptr<Model> m_model;
    // Owns the view through Qt's parent and child tie. Resetting it deletes the view too, and
    // m_view must not be used after that until the next open().
    std::unique_ptr<QWidget> m_host;
    PeriodView* m_view = nullptr;  // a child of m_host
};

void TestPeriodView::initTestCase()
{
    qputenv("LANGUAGE", "en");
    // Messages are placed on local days, so the zone is fixed: noon UTC then falls on the very
    // dates the tests expect.
    qputenv("TZ", "UTC");
}

void TestPeriodView::init()
{
    // Deletes all that is in the home folder, which must therefore be a scratch folder. The folder
    // itself goes too, hence the mkpath() after it.
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
}

void TestPeriodView::cleanup()
{
    // The view was built on a reference to the model, so it goes first.
    m_host.reset();
    m_model.reset();
    quillo::finishBackgroundWork();
}

void TestPeriodView::presets_data()
{
    QTest::addColumn<PeriodPreset>("preset");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<Period>("period");
    QTest::addColumn<bool>("meetsTheSpan");  // of a conversation from 1 March to 20 November 2023

    QTest::newRow("every message") << PeriodPreset::all << today << Period() << true;
    // 365 days with both ends counted, today being the last: 364 days back from 15 June 2024 is 17
    // June 2023, because 29 February 2024 lies between.
    QTest::newRow("the last 12 months") << PeriodPreset::lastTwelveMonths << today
                                        << Period { QDate(2023, 6, 17), today } << true;
    QTest::newRow("the last 12 months over a leap day") << PeriodPreset::lastTwelveMonths << QDate(2024, 3, 1)
                                                        << Period { QDate(2023, 3, 3), QDate(2024, 3, 1) } << true;
    // The period starts on 21 November 2023, one day after the last message. With today a day
    // earlier it would start on the 20th and meet the span.
    QTest::newRow("the last 12 months, a day too late") << PeriodPreset::lastTwelveMonths << QDate(2024, 11, 19)
                                                        << Period { QDate(2023, 11, 21), QDate(2024, 11, 19) } << false;
    // A calendar year runs to 31 December even when today is in June. It starts after 20 November
    // 2023 here, so it meets nothing.
    QTest::newRow("this year, after the last message")
        << PeriodPreset::thisYear << today << Period { QDate(2024, 1, 1), QDate(2024, 12, 31) } << false;
    QTest::newRow("this year, the year of the messages")
        << PeriodPreset::thisYear << QDate(2023, 7, 1) << Period { QDate(2023, 1, 1), QDate(2023, 12, 31) } << true;
    QTest::newRow("last year") << PeriodPreset::lastYear << today << Period { QDate(2023, 1, 1), QDate(2023, 12, 31) }
                               << true;
    QTest::newRow("last year, before the first message")
        << PeriodPreset::lastYear << QDate(2023, 5, 1) << Period { QDate(2022, 1, 1), QDate(2022, 12, 31) } << false;
}

void TestPeriodView::presets()
{
    QFETCH(PeriodPreset, preset);
    QFETCH(QDate, today);
    QFETCH(Period, period);
    QFETCH(bool, meetsTheSpan);

    QCOMPARE(quillo::ui::presetPeriod(preset, today), period);
    // The way back works while a row's today gives no two presets the same dates. A row for 31
    // December 2023 would break that: the last 12 months and this year would both run from 1
    // January to 31 December.
    QCOMPARE(quillo::ui::presetOf(period, today), std::optional(preset));
    QCOMPARE(quillo::ui::meets(period, Span { QDate(2023, 3, 1), QDate(2023, 11, 20) }), meetsTheSpan);
}

void TestPeriodView::open(qint64 first, QDate now)
{
    {
        // The inner scope ends the writer before the model opens what it wrote.
        quillo::tools::HistoryWriter history(QDir::homePath());
        const qint64 ann = history.addHandle(u"ann@example.org"_s);
        const qint64 chat = history.addChat({ ann });
        history.addMessage({ .chat = chat, .handle = ann, .date = first, .text = u"first"_s });
        history.addMessage({ .chat = chat, .handle = ann, .date = lastNoon, .text = u"last"_s });
    }
    auto user = std::make_shared<quillo::FakeUserSession>();
    user->home = QDir::homePath();
    m_model = Model::create(std::make_shared<quillo::MemoryAddressBook>(), user);
    m_model->start();
    QVERIFY(QTest::qWaitFor([&] { return m_model->stage().is == Case::list; }, timeout));
    // ISO dates keep the expected label free of the language's own way of writing a date.
    const auto written = [](quillo::TimePoint time) { return quillo::ui::localDay(time).toString(Qt::ISODate); };
    m_host = std::make_unique<QWidget>();
    // The clock holds its own copy of the day, as the view can ask for it after open() has
    // returned. The view is not deleted by hand: m_host is its parent.
    m_view = new PeriodView(
        *m_model, written, [now] { return now; }, m_host.get());
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    QVERIFY(!m_view->isVisible());  // until a conversation is selected
    m_model->setSelected(m_model->conversations().first());
    // Waits for both, so that the caller can work the fields as soon as open() returns.
    QTRY_VERIFY_WITH_TIMEOUT(from()->isEnabled() && m_view->isVisible(), timeout);
}

void TestPeriodView::showsTheSpanAndStartsWithEveryMessage()
{
    open();
    QTRY_COMPARE(child<QLabel>(*m_view, u"periodSpan"_s)->text(), u"From 2023-03-01 to 2023-11-20"_s);
    QCOMPARE(choice()->currentText(), u"All messages"_s);
    QCOMPARE(choice()->accessibleName(), u"Messages to save"_s);
    QCOMPARE(from()->accessibleName(), u"First day"_s);
    // The fields show the span's first and last day although the period is still every message.
    QCOMPARE(from()->date(), QDate(2023, 3, 1));
    QCOMPARE(to()->date(), QDate(2023, 11, 20));
    QCOMPARE(from()->minimumDate(), QDate(2023, 3, 1));
    QCOMPARE(to()->maximumDate(), QDate(2023, 11, 20));
    QVERIFY(from()->calendarPopup());
}

// Against 15 June 2024, this year holds no message: the arrow keys pass over it.
void TestPeriodView::presetThatSelectsNothingIsSkipped()
{
    open();
    const auto* entries = qobject_cast<QStandardItemModel*>(choice()->model());
    // A preset's value is also its row in the list, so the order of the enum and of the entries
    // must stay the same.
    QTRY_VERIFY(!entries->item(static_cast<int>(PeriodPreset::thisYear))->isEnabled());
    QVERIFY(entries->item(static_cast<int>(PeriodPreset::lastYear))->isEnabled());
    choice()->setFocus();
    QTest::keyClick(choice(), Qt::Key_Down);
    // The key has written the period by the time keyClick() returns; just the widgets' own texts
    // are waited for.
    QCOMPARE(m_model->period(), (Period { QDate(2023, 6, 17), today }));
    QTest::keyClick(choice(), Qt::Key_Down);
    QCOMPARE(m_model->period(), (Period { QDate(2023, 1, 1), QDate(2023, 12, 31) }));
    QTRY_COMPARE(choice()->currentText(), u"Last year"_s);
    // The period starts on 1 January, but the field goes no lower than its minimum, 1 March.
    QCOMPARE(from()->date(), QDate(2023, 3, 1));  // the span bounds what the field shows
}

// From 2020 to 20 November 2023, against 25 November 2023: last year, 2022, lies inside the span
// but holds no message.
void TestPeriodView::presetInAGapIsDisabled()
{
    constexpr qint64 inTwentyTwenty = 604238400;  // 2020-02-24, noon UTC
    open(inTwentyTwenty, QDate(2023, 11, 25));
    const auto* entries = qobject_cast<QStandardItemModel*>(choice()->model());
    // The span alone would let 2022 pass, as it lies between 24 February 2020 and 20 November
    // 2023. The days of the messages themselves have to decide.
    QTRY_VERIFY_WITH_TIMEOUT(!entries->item(static_cast<int>(PeriodPreset::lastYear))->isEnabled(), timeout);
    QVERIFY(entries->item(static_cast<int>(PeriodPreset::thisYear))->isEnabled());
    // From 26 November 2022 to 25 November 2023, which takes in the message of 20 November.
    QVERIFY(entries->item(static_cast<int>(PeriodPreset::lastTwelveMonths))->isEnabled());
}

void TestPeriodView::datesWriteThePeriod()
{
    open();
    from()->setDate(QDate(2023, 5, 2));
    // Setting one end bounds the other as well: the last day comes from the field, which showed 20
    // November.
    QCOMPARE(m_model->period(), (Period { QDate(2023, 5, 2), QDate(2023, 11, 20) }));
    QTRY_COMPARE(choice()->currentText(), u"Chosen dates"_s);
    // A last day before the first takes the first along.
    to()->setDate(QDate(2023, 4, 1));
    QCOMPARE(m_model->period(), (Period { QDate(2023, 4, 1), QDate(2023, 4, 1) }));
    QTRY_COMPARE(from()->date(), QDate(2023, 4, 1));
    // A new selection starts again with every message.
    m_model->setSelected(m_model->conversations().first());
    // With nothing selected in between, the next call changes the selection although it names the
    // same conversation.
    m_model->setSelected(std::nullopt);
    m_model->setSelected(m_model->conversations().first());
    QVERIFY(m_model->period().isWhole());
    QTRY_COMPARE(choice()->currentText(), u"All messages"_s);
}

QTEST_MAIN(TestPeriodView)
#include "TestPeriodView.moc"
