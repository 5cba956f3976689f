/*
 * Checks what the list command prints: its JSON, its aligned table, the date of the last message
 * and the names taken from contacts files. Each test writes a history into the home folder, runs
 * the program on it as a separate process and compares what comes back. Where a test uses a
 * HistoryWriter directly, an inner block destroys the writer before the program starts, so the
 * history is finished by then.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "tests/cli/HistoryRuns.h"
#include "tools/HistoryWriter.h"

using namespace Qt::StringLiterals;
using namespace quillo::testing::cli;
using quillo::tools::HistoryWriter;

// The inherited fixture and the helpers in HistoryRuns.h serve these tests; writesLastAsIsoUtc
// runs once for each row of its _data slot.
class TestList : public quillo::testing::cli::HistoryRunTest
{
    Q_OBJECT

private Q_SLOTS:
    void listsAsJson();
    void listsAsAlignedTable();
    void writesLastAsIsoUtc_data();
    void writesLastAsIsoUtc();
    void namesFromContactsFiles();
};

void TestList::listsAsJson()
{
    const SampleChats chats = writeSampleHistory();
    const Outcome outcome = runCli({ u"list"_s, u"--json"_s });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    // Conversations come with the latest message first, and the array comparison depends on that
    // order, while the order of members within an object doesn't matter. Two chats with the same
    // person, one of them by SMS, make a single entry that lists both chat ids and has one count.
    const QJsonArray expected {
        QJsonObject { { u"id"_s, u"g:Family"_s }, { u"chatIds"_s, QJsonArray { chats.family } },
            { u"title"_s, u"Family"_s }, { u"isGroup"_s, true }, { u"count"_s, 1 },
            { u"last"_s, u"2023-03-08T20:28:20.250Z"_s } },
        QJsonObject { { u"id"_s, u"p:+33612345678"_s }, { u"chatIds"_s, QJsonArray { chats.withAnn, chats.annBySms } },
            { u"title"_s, ann }, { u"isGroup"_s, false }, { u"count"_s, 4 },
            { u"last"_s, u"2023-03-08T20:26:42.000Z"_s } },
        QJsonObject { { u"id"_s, u"p:bob@example.com"_s }, { u"chatIds"_s, QJsonArray { chats.withBob } },
            { u"title"_s, u"bob@example.com"_s }, { u"isGroup"_s, false }, { u"count"_s, 1 },
            { u"last"_s, u"2020-01-06T10:40:00.000Z"_s } },
        QJsonObject { { u"id"_s, u"g:Café"_s }, { u"chatIds"_s, QJsonArray { chats.cafe } }, { u"title"_s, u"Café"_s },
            { u"isGroup"_s, true }, { u"count"_s, 1 }, { u"last"_s, u"2016-11-05T00:53:20.000Z"_s } },
    };
    QCOMPARE(parsed(outcome.out), QJsonValue(expected));
}

void TestList::listsAsAlignedTable()
{
    {
        HistoryWriter history(QDir::homePath());
        const qint64 annHandle = history.addHandle(ann);
        const qint64 bob = history.addHandle(u"bob@example.com"_s);
        const qint64 carl = history.addHandle(u"carl@example.com"_s);
        // The tab and the line break in this name must come out as spaces, in the title and in the
        // id, or the conversation would spill over its row and columns.
        const qint64 work = history.addChat({ annHandle, bob }, u"Work\tteam\nchat"_s);
        const qint64 family = history.addChat({ bob, carl }, u"家族 👪"_s);
        const qint64 cafe = history.addChat({ annHandle, carl }, u"Cafe\u0301"_s);
        const qint64 alone = history.addChat({ annHandle });
        for (qint64 i = 0; i < 12; ++i) {
            history.addMessage({ .chat = work, .handle = bob, .date = 700000200 + i, .text = u"standup"_s });
        }
        history.addMessage({ .chat = family, .handle = bob, .date = 699900000, .text = u"dinner"_s });
        history.addMessage({ .chat = family, .handle = carl, .date = 699900001, .text = u"yes"_s });
        for (qint64 i = 0; i < 3; ++i) {
            // The dates go down, so the newest message is added first. The expected Jan 6, 2020
            // belongs to the highest date, 600000000, whatever the order of insertion.
            history.addMessage({ .chat = cafe, .handle = carl, .date = 600000000 - i, .text = u"un café ?"_s });
        }
        history.addMessage({ .chat = alone, .handle = annHandle, .date = 0, .text = u"first"_s });
    }
    const Outcome outcome = runCli({ u"list"_s });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    // The CJK characters and the emoji take two columns each, the combining accent none.
    QCOMPARE(outcome.out,
        u"Work team chat  Group  12  Mar 8, 2023  g:Work team chat\n"
        u"家族 👪         Group   2  Mar 7, 2023  g:家族 👪\n"
        u"Cafe\u0301            Group   3  Jan 6, 2020  g:Cafe\u0301\n"
        u"+33612345678            1  Jan 1, 2001  p:+33612345678\n"_s);
}

void TestList::writesLastAsIsoUtc_data()
{
    QTest::addColumn<qint64>("date");
    QTest::addColumn<QString>("last");

    QTest::newRow("reference date") << qint64(0) << u"2001-01-01T00:00:00.000Z"_s;
    // This value is in nanoseconds, the small ones in seconds. The fraction .123999999 is cut to
    // .123; rounding would give .124.
    QTest::newRow("nanoseconds floored") << qint64(700000000123999999) << u"2023-03-08T20:26:40.123Z"_s;
    QTest::newRow("one second before") << qint64(-1) << u"2000-12-31T23:59:59.000Z"_s;
    QTest::newRow("largest seconds") << qint64(1000000000000) << u"33689-09-27T01:46:40.000Z"_s;
    // Year 0 exists in this calendar, so one second before it starts lies year -1, written with a
    // sign and at least four digits.
    QTest::newRow("year 0 begins") << qint64(-63145526400) << u"0000-01-01T00:00:00.000Z"_s;
    QTest::newRow("year -1 ends") << qint64(-63145526401) << u"-0001-12-31T23:59:59.000Z"_s;
    QTest::newRow("three-digit negative year") << qint64(-70000000000) << u"-0218-10-15T19:33:20.000Z"_s;
    // Still read as seconds despite its size: as nanoseconds it would lie only 100,000 seconds
    // before 2001. The year grows past four digits as needed.
    QTest::newRow("seven-digit negative year") << qint64(-100000000000000) << u"-3166873-02-25T14:13:20.000Z"_s;
}

void TestList::writesLastAsIsoUtc()
{
    QFETCH(qint64, date);
    QFETCH(QString, last);

    {
        HistoryWriter history(QDir::homePath());
        const qint64 handle = history.addHandle(ann);
        // A single message makes its date the last one of its conversation, so the row's value
        // reaches the output directly.
        history.addMessage({ .chat = history.addChat({ handle }), .handle = handle, .date = date, .text = u"x"_s });
    }
    const Outcome outcome = runCli({ u"list"_s, u"--json"_s });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(parsed(outcome.out)[0][u"last"_s].toString(), last);
}

// The files are read in the order given, after every address book, so the last one wins; a card
// libebook finds damaged is skipped without a word.
void TestList::namesFromContactsFiles()
{
    writeSampleHistory();
    // The file is closed, and so flushed to disk, when the lambda returns, before the program
    // reads it.
    const auto write = [](const QString& name, const QByteArray& cards) {
        QFile file(QDir::home().filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cards);
    };
    // The damaged card stands between two good ones, so finding the name from the third shows that
    // reading went on past it. Its e-mail address differs from the handle in case and must still
    // match.
    write(u"first.vcf"_s,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Card;Ann;;;\r\nTEL:06 12 34 56 78\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\n\x01:::\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Card;Bob;;;\r\nEMAIL:Bob@Example.com\r\nEND:VCARD\r\n");
    // An older card version with bare line feeds and a quoted-printable name: =C3=A9 are the UTF-8
    // bytes of é. The family name comes first in N, yet the list shows the given name first.
    write(u"second.vcf"_s,
        "BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-PRINTABLE:Lat=C3=A9r;Ann;;;\nTEL:+33612345678\nEND:VCARD\n");
    // The option is given once before the command and once after it, and both files must count.
    const Outcome outcome = runCli({ u"--contacts"_s, QDir::home().filePath(u"first.vcf"_s), u"list"_s, u"--contacts"_s,
        QDir::home().filePath(u"second.vcf"_s) });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QVERIFY2(outcome.out.contains(u"Ann Latér"_s) && outcome.out.contains(u"Bob Card"_s), qUtf8Printable(outcome.out));
    QVERIFY2(!outcome.out.contains(u"Ann Card"_s), qUtf8Printable(outcome.out));
}

QTEST_GUILESS_MAIN(TestList)
#include "TestList.moc"
