/*
 * Tests the export of a conversation cut to a period of whole days, and the questions a store
 * answers about messages without an export. A test sets the process's time zone, writes a history
 * into the home directory, opens it through MessagesDB and compares what comes out. One check uses
 * expectations worked out by hand around midnights and clock changes; another deletes the messages
 * outside the period from the live database and expects the same transcript. Home and TZ are
 * shared, so each test picks its zone before it writes dates.
 */
#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Sql.h"
#include "tools/HistoryWriter.h"
#include "tools/SampleHistory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;
using quillo::ContactNames;
using quillo::Conversation;
using quillo::MemoryAddressBook;
using quillo::MessagesDB;
using quillo::Period;
using quillo::Transcript;
using quillo::tools::HistoryWriter;

namespace {

// TZ belongs to the whole process and stays until the next call, so each test sets its own. tzset
// makes the C library take up the new value; without it, local times could still follow the zone
// of an earlier test.
void useZone(const QByteArray& zone)
{
    qputenv("TZ", zone);
    tzset();
}

// A local time of the zone in use, "yyyy-MM-ddTHH:mm:ss[.zzz]", as a raw date in nanoseconds.
qint64 rawDate(const QString& local)
{
    // The text names no offset, so it is read as local time, with or without milliseconds. A time
    // 1.5 seconds after the reference date is 1500 ms past it and gives 1500 * 1'000'000 =
    // 1'500'000'000.
    const QDateTime time = QDateTime::fromString(local, Qt::ISODateWithMs);
    return (time.toMSecsSinceEpoch() - quillo::referenceDateUnixSeconds * 1000) * 1'000'000;
}

std::optional<QDate> day(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(QDate::fromString(text, Qt::ISODate));
}

// The bodies of a transcript's message lines, in order.
QStringList bodies(const QByteArray& transcript)
{
    QStringList lines = QString::fromUtf8(transcript).split(u'\n', Qt::SkipEmptyParts);
    // Drops the header line, which must be there even when the period keeps no message.
    lines.removeFirst();
    for (QString& line : lines) {
        // Takes all that follows the first ": ", so a later one stays in the body: "Ann: a: b"
        // gives "a: b".
        line = line.section(u": "_s, 1);
    }
    return lines;
}

}  // namespace

class TestPeriod : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void keepsTheMessagesOfThePeriod_data();
    void keepsTheMessagesOfThePeriod();
    void firstMessage();
    void isTheExportOfAHistoryWithoutTheOthers();
};

// Qt Test runs this before each test and each row of a table, so no row sees another's messages.
// It empties HOME itself, so the run needs a home directory that holds nothing else.
void TestPeriod::init()
{
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
}

void TestPeriod::keepsTheMessagesOfThePeriod_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("messages");  // "local time|text", in the zone
    QTest::addColumn<QString>("from");  // empty: open
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("kept");

    // The messages sit on the edges of days. Those at exactly 00:00:00 belong to the day that
    // begins, and those at 23:59:59.500 to the day that ends, which a limit at the last whole
    // second would lose.
    const QStringList march {
        u"2024-03-09T12:00:00|a"_s,
        u"2024-03-10T00:00:00|midnight"_s,
        u"2024-03-30T23:59:59.500|c"_s,
        u"2024-03-31T03:30:00|summer time"_s,
        u"2024-03-31T23:59:59.500|e"_s,
        u"2024-04-01T00:00:00|f"_s,
    };
    const QByteArray paris = "Europe/Paris";
    QTest::newRow("inside") << paris << march << u"2024-03-10"_s << u"2024-03-31"_s
                            << QStringList { u"midnight"_s, u"c"_s, u"summer time"_s, u"e"_s };
    QTest::newRow("before every message") << paris << march << u"2024-01-01"_s << u"2024-03-08"_s << QStringList();
    QTest::newRow("after every message") << paris << march << u"2024-04-02"_s << u"2025-01-01"_s << QStringList();
    QTest::newRow("across the start") << paris << march << u"2024-01-01"_s << u"2024-03-10"_s
                                      << QStringList { u"a"_s, u"midnight"_s };
    QTest::newRow("across the end") << paris << march << u"2024-03-31"_s << u"2024-12-31"_s
                                    << QStringList { u"summer time"_s, u"e"_s, u"f"_s };
    QTest::newRow("one day") << paris << march << u"2024-03-30"_s << u"2024-03-30"_s << QStringList { u"c"_s };
    QTest::newRow("the day before a message at midnight")
        << paris << march << QString() << u"2024-03-09"_s << QStringList { u"a"_s };
    QTest::newRow("open start") << paris << march << QString() << u"2024-03-30"_s
                                << QStringList { u"a"_s, u"midnight"_s, u"c"_s };
    QTest::newRow("open end") << paris << march << u"2024-03-31"_s << QString()
                              << QStringList { u"summer time"_s, u"e"_s, u"f"_s };
    QTest::newRow("both ends open") << paris << march << QString() << QString()
                                    << QStringList { u"a"_s, u"midnight"_s, u"c"_s, u"summer time"_s, u"e"_s, u"f"_s };
    // Clocks in Paris go from 02:00 to 03:00 on this day. Start plus 24 hours would be 01:00 on 1
    // April and would wrongly take in "f".
    QTest::newRow("a day of 23 hours") << paris << march << u"2024-03-31"_s << u"2024-03-31"_s
                                       << QStringList { u"summer time"_s, u"e"_s };
    // Here 02:00 to 03:00 happens twice. Start plus 24 hours would be 23:00 on the 27th and would
    // lose "late".
    QTest::newRow("a day of 25 hours") << paris
                                       << QStringList { u"2024-10-26T23:59:59|before"_s, u"2024-10-27T02:30:00|in"_s,
                                              u"2024-10-27T23:59:59.900|late"_s, u"2024-10-28T00:00:00|after"_s }
                                       << u"2024-10-27"_s << u"2024-10-27"_s << QStringList { u"in"_s, u"late"_s };
    // Brazil's summer time began at midnight: 4 November 2018 began at 01:00.
    QTest::newRow("a day without a midnight")
        << QByteArray("America/Sao_Paulo")
        << QStringList { u"2018-11-03T23:59:59.500|before"_s, u"2018-11-04T01:00:00|first"_s,
               u"2018-11-04T23:00:00|last"_s, u"2018-11-05T00:00:00|after"_s }
        << u"2018-11-04"_s << u"2018-11-04"_s << QStringList { u"first"_s, u"last"_s };
    // Three copies fall in the period but two lines are expected: 12:00:00 and 12:00:00.250 share
    // a second, 12:00:01 does not. The copy of the day before must not count as the first of them,
    // or a line would be missing.
    QTest::newRow("a repeated line whose first copy is before the period")
        << paris
        << QStringList { u"2024-03-09T12:00:00|same"_s, u"2024-03-10T12:00:00|same"_s,
               u"2024-03-10T12:00:00.250|same"_s, u"2024-03-10T12:00:01|same"_s }
        << u"2024-03-10"_s << QString() << QStringList { u"same"_s, u"same"_s };
}

void TestPeriod::keepsTheMessagesOfThePeriod()
{
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, messages);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, kept);

    useZone(zone);
    {
        // The block ends the writer's life before the store is opened, so the store finds a
        // finished history.
        HistoryWriter history(QDir::homePath());
        const qint64 ann = history.addHandle(u"+33612345678"_s);
        const qint64 chat = history.addChat({ ann });
        for (const QString& message : messages) {
            history.addMessage({ .chat = chat,
                .handle = ann,
                .date = rawDate(message.section(u'|', 0, 0)),
                .text = message.section(u'|', 1) });
        }
    }
    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(opened.db);
    ContactNames names(std::make_shared<MemoryAddressBook>());
    const QList<Conversation> listed = opened.db->conversations(names).conversations;
    QCOMPARE(listed.size(), 1);
    const Transcript t = opened.db->exportTranscript(listed.first(), names, u"Me"_s, { day(from), day(to) });
    QCOMPARE(bodies(t.text), kept);
    QCOMPARE(t.count, kept.size());
    QVERIFY(t.text.startsWith("Quillo Export · iMessage · +33612345678\n"));
    // Whether the period holds a line is told without the transcript, alone and beside the whole.
    const Period period { day(from), day(to) };
    QCOMPARE(opened.db->holdLines(listed.first(), { period, Period() }), QList<bool>({ !kept.isEmpty(), true }));
}

void TestPeriod::firstMessage()
{
    useZone("UTC");
    {
        HistoryWriter history(QDir::homePath());
        const qint64 ann = history.addHandle(u"+33612345678"_s);
        const qint64 chat = history.addChat({ ann });
        const qint64 other = history.addChat({ ann }, {}, u"SMS"_s);
        history.addChat({ history.addHandle(u"bob@example.org"_s) });
        // Dates come in two units: this one is in nanoseconds, 700000000 seconds, the others in
        // seconds. It is written first but is later than the next, so the order of writing would
        // give a wrong answer for chat 1. The reaction is the earliest of all and must not count.
        history.addMessage({ .chat = chat, .handle = ann, .date = 700000000'000000000, .text = u"late"_s });
        history.addMessage({ .chat = chat, .handle = ann, .date = 690000000, .text = u"written later"_s });
        history.addMessage(
            { .chat = chat, .handle = ann, .date = 600000000, .text = u"a reaction"_s, .associatedMessageType = 2000 });
        history.addMessage({ .chat = other, .handle = ann, .date = 650000000, .text = u"first"_s });
    }
    // The join table's copies of the dates order each chat's rows; without them, the dates do.
    for (const bool copies : { true, false }) {
        if (!copies) {
            // This changes the live database, so it has to come before the open, which works on a
            // copy.
            QVERIFY(quillo::testing::execute(MessagesDB::path(), u"UPDATE chat_message_join SET message_date = 0"_s));
        }
        const MessagesDB::Opened opened = MessagesDB::open();
        QVERIFY(opened.db);
        const auto first = [&](QList<qint64> chatIds) {
            return opened.db->firstMessage({ u"p:x"_s, std::move(chatIds), u"x"_s });
        };
        // The earliest over both chats: 650000000 from the second, before 690000000 from the
        // first. The ids rest on chats being numbered from 1 in the order added; chat 3 has no
        // messages.
        QCOMPARE(first({ 1, 2 }), std::optional<quillo::TimePoint>(650000000));
        QCOMPARE(first({ 1 }), std::optional<quillo::TimePoint>(690000000));
        QCOMPARE(first({ 3 }), std::nullopt);
        QCOMPARE(first({}), std::nullopt);
    }
}

// For every conversation of the sample history and a set of periods, the period's transcript is
// the whole transcript of a copy of the history whose messages outside the period are deleted.
void TestPeriod::isTheExportOfAHistoryWithoutTheOthers()
{
    useZone("Europe/Paris");
    quillo::tools::writeSampleHistory(QDir::homePath(), 1, 4000);
    const QDir live(QDir::home().filePath(u"Library/Messages"_s));
    const QDir pristine(QDir::home().filePath(u"pristine"_s));
    QVERIFY(QDir().mkpath(pristine.path()));
    const QStringList files { u"chat.db"_s, u"chat.db-wal"_s, u"chat.db-shm"_s };
    for (const QString& file : files) {
        QVERIFY(QFile::copy(live.filePath(file), pristine.filePath(file)));
    }
    ContactNames names(std::make_shared<MemoryAddressBook>());
    // Listed before anything is deleted, so a conversation that loses all its messages is still
    // compared.
    const QList<Conversation> conversations = MessagesDB::open().db->conversations(names).conversations;
    QVERIFY(conversations.size() > 10);
    const QList<Period> periods {
        { QDate(2019, 1, 1), QDate(2019, 12, 31) },
        { QDate(2021, 3, 28), QDate(2021, 3, 28) },
        { std::nullopt, QDate(2018, 6, 30) },
        { QDate(2023, 6, 1), std::nullopt },
        { QDate(1990, 1, 1), QDate(1990, 1, 2) },
    };
    for (const Period& period : periods) {
        // Both limits are local starts of day, and the end is the start of the day after the last,
        // so days of 23 or 25 hours come out right. An open end becomes 2^40 seconds, over 34,000
        // years from 1970.
        const QDateTime start = period.from ? period.from->startOfDay() : QDateTime::fromSecsSinceEpoch(-1LL << 40);
        const QDateTime end = period.to ? period.to->addDays(1).startOfDay() : QDateTime::fromSecsSinceEpoch(1LL << 40);
        QList<QByteArray> exported;
        for (const Conversation& conversation : conversations) {
            exported.append(MessagesDB::open().db->exportTranscript(conversation, names, u"Me"_s, period).text);
        }
        // Brings both units to seconds and keeps fractions: 700000000 stays as it is,
        // 700000000500000000 becomes 700000000.5. A message half a second before the end thus
        // stays below it.
        const QString time = u"(CASE WHEN date <= 1000000000000 THEN date ELSE date / 1e9 END)"_s;
        QVERIFY(quillo::testing::execute(live.filePath(u"chat.db"_s),
            u"DELETE FROM message WHERE %1 < %2 OR %1 >= %3"_s.arg(time)
                .arg(start.toSecsSinceEpoch() - quillo::referenceDateUnixSeconds)
                .arg(end.toSecsSinceEpoch() - quillo::referenceDateUnixSeconds)));
        const std::shared_ptr<MessagesDB> trimmed = MessagesDB::open().db;
        for (qsizetype i = 0; i < conversations.size(); ++i) {
            QCOMPARE(exported[i], trimmed->exportTranscript(conversations[i], names, u"Me"_s).text);
        }
        for (const QString& file : files) {
            // QFile::copy does not overwrite, so the trimmed file goes first. All three are put
            // back, as a database must not be paired with the log of another state.
            QFile::remove(live.filePath(file));
            QVERIFY(QFile::copy(pristine.filePath(file), live.filePath(file)));
        }
    }
}

QTEST_GUILESS_MAIN(TestPeriod)
#include "TestPeriod.moc"
