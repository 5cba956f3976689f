/*
 * Checks how a model's chosen period, first message time and list of empty periods follow the
 * selected conversation, and that a save writes only the messages inside the period. Before each
 * test the home folder is wiped and given a history with two chats, and loadedModel() then loads
 * it through a model of its own. A selection starts reads in the background, so a test either
 * polls or calls finishBackgroundWork() before it compares their results.
 */
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tools/HistoryWriter.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using quillo::Conversation;
using quillo::FakeUserSession;
using quillo::MemoryAddressBook;
using quillo::Model;
using quillo::Period;
using quillo::TimePoint;
using quillo::tools::HistoryWriter;
using Case = quillo::Model::Stage::Case;

namespace {

constexpr int timeout = 20000;
constexpr qint64 annFirst = 600000000;  // 06/01/2020, 10:40:00 UTC
constexpr qint64 bobFirst = 650000000;  // 07/08/2021, 03:33:20 UTC

}  // namespace

// The period a save writes, and the first message time that bounds its choice.
class TestPeriodChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void newSelectionStartsWithTheWholeConversation();
    void dropsTheFirstMessageOfAnEarlierSelection();
    void tellsTheOfferedPeriodsWithoutMessages();
    void savesThePeriod();

private:
    std::shared_ptr<Model> loadedModel();
    Conversation titled(const Model& model, const QString& title) const;

    std::shared_ptr<FakeUserSession> m_user;
};

void TestPeriodChoice::initTestCase()
{
    // The saved transcript carries local times, so the zone is fixed before any test formats one.
    qputenv("TZ", "UTC");
}

void TestPeriodChoice::init()
{
    // This deletes the whole home folder of the process, so the test has to run with a HOME made
    // for it.
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::home().filePath(u"Downloads"_s)));
    m_user = std::make_shared<FakeUserSession>();
    m_user->name = u"Jean"_s;
    m_user->downloads = QDir::home().filePath(u"Downloads"_s);
    m_user->home = QDir::homePath();

    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"ann@example.org"_s);
    const qint64 bob = history.addHandle(u"bob@example.org"_s);
    const qint64 withAnn = history.addChat({ ann });
    const qint64 withBob = history.addChat({ bob });
    history.addMessage({ .chat = withAnn, .handle = ann, .date = annFirst, .text = u"first"_s });
    history.addMessage({ .chat = withAnn, .handle = ann, .date = 700000000, .text = u"in 2023"_s });
    // 86400 seconds after the message before it, so 9 March 2023 at the same hour: a period of one
    // day can take one and leave the other.
    history.addMessage({ .chat = withAnn, .date = 700086400, .fromMe = true, .text = u"a day later"_s });
    history.addMessage({ .chat = withBob, .handle = bob, .date = bobFirst, .text = u"hi"_s });
}

void TestPeriodChoice::cleanup()
{
    // Tasks may still be reading the history, and the next init() deletes it.
    quillo::finishBackgroundWork();
}

// Answers null when the list does not appear in time, so callers check it before use. The address
// book is empty, which leaves the handles as titles.
std::shared_ptr<Model> TestPeriodChoice::loadedModel()
{
    std::shared_ptr<Model> model = Model::create(std::make_shared<MemoryAddressBook>(), m_user);
    model->start();
    if (!QTest::qWaitFor([&] { return model->stage().is == Case::list; }, timeout)) {
        return nullptr;
    }
    return model;
}

Conversation TestPeriodChoice::titled(const Model& model, const QString& title) const
{
    for (const Conversation& conversation : model.conversations()) {
        if (conversation.title == title) {
            return conversation;
        }
    }
    return {};
}

void TestPeriodChoice::newSelectionStartsWithTheWholeConversation()
{
    const std::shared_ptr<Model> model = loadedModel();
    QVERIFY(model);
    QCOMPARE(model->firstMessage(), std::nullopt);
    const Conversation ann = titled(*model, u"ann@example.org"_s);
    model->setSelected(ann);
    QVERIFY(QTest::qWaitFor([&] { return model->firstMessage() == TimePoint(annFirst); }, timeout));
    const Period chosen { QDate(2023, 3, 8), std::nullopt };
    model->setPeriod(chosen);
    // Selecting the conversation already selected keeps its period and its first message instead
    // of starting afresh.
    model->setSelected(ann);
    QCOMPARE(model->period(), chosen);
    QCOMPARE(model->firstMessage(), TimePoint(annFirst));

    model->setSelected(titled(*model, u"bob@example.org"_s));
    QVERIFY(model->period().isWhole());
    // No event loop has run since the selection, so Ann's time must have been cleared by
    // setSelected() itself.
    QCOMPARE(model->firstMessage(), std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return model->firstMessage() == TimePoint(bobFirst); }, timeout));
    model->setPeriod(chosen);
    model->setSelected(std::nullopt);
    QVERIFY(model->period().isWhole());
    QCOMPARE(model->firstMessage(), std::nullopt);
}

// Selecting one conversation and at once another: the first read's result is never shown. Each
// change notification comes before a write, so the values seen there and the last are all it held.
void TestPeriodChoice::dropsTheFirstMessageOfAnEarlierSelection()
{
    const std::shared_ptr<Model> model = loadedModel();
    QVERIFY(model);
    QList<std::optional<TimePoint>> held;
    connect(model.get(), &Model::objectWillChange, this, [&] { held.append(model->firstMessage()); });
    model->setSelected(titled(*model, u"ann@example.org"_s));
    model->setSelected(titled(*model, u"bob@example.org"_s));
    // The comparisons follow without a wait, so they count on this call to deliver the results as
    // well as to end the tasks.
    quillo::finishBackgroundWork();
    QCOMPARE(model->firstMessage(), TimePoint(bobFirst));
    QVERIFY(!held.contains(TimePoint(annFirst)));
}

// Ann wrote in 2020 and 2023: a year between, inside the span, holds nothing.
void TestPeriodChoice::tellsTheOfferedPeriodsWithoutMessages()
{
    const std::shared_ptr<Model> model = loadedModel();
    QVERIFY(model);
    const Period gap { QDate(2021, 1, 1), QDate(2021, 12, 31) };
    const Period written { QDate(2023, 1, 1), QDate(2023, 12, 31) };
    const Period later { QDate(2024, 1, 1), QDate(2024, 12, 31) };
    model->setOfferedPeriods({ gap, written, later });
    model->setSelected(titled(*model, u"ann@example.org"_s));
    quillo::finishBackgroundWork();
    // Ann's messages are from January 2020 and March 2023, so 2021 and 2024 are empty; the answer
    // keeps the offered order.
    QCOMPARE(model->emptyPeriods(), QList<Period>({ gap, later }));
    model->setSelected(titled(*model, u"bob@example.org"_s));
    // Ann's answer is withdrawn at once, not shown until Bob's is known.
    QVERIFY(model->emptyPeriods().isEmpty());
    quillo::finishBackgroundWork();
    // Bob's one message, of 7 August 2021, fills the period that was empty for Ann.
    QCOMPARE(model->emptyPeriods(), QList<Period>({ written, later }));
}

void TestPeriodChoice::savesThePeriod()
{
    const std::shared_ptr<Model> model = loadedModel();
    QVERIFY(model);
    model->setSelected(titled(*model, u"ann@example.org"_s));
    // Both ends are included: the message of 8 March at 20:26:40 is kept, those of 2020 and of 9
    // March are not, which gives the count of 1.
    model->setPeriod({ QDate(2023, 3, 8), QDate(2023, 3, 8) });
    model->save();
    QVERIFY(QTest::qWaitFor([&] { return model->stage().is != Case::saving; }, timeout));
    QCOMPARE(model->stage().is, Case::done);
    QCOMPARE(model->stage().count, 1);
    QFile file(model->stage().url.toLocalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
        "Quillo Export · iMessage · ann@example.org\n"
        "[08/03/2023, 20:26:40] ann@example.org: in 2023\n");
}

QTEST_GUILESS_MAIN(TestPeriodChoice)
#include "TestPeriodChoice.moc"
