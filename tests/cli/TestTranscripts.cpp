/*
 * Saves and prints conversations through the command and compares the files, text or JSON it gives
 * with expected transcripts. The rows for periods cut the full transcript of a four-message
 * conversation by lines. The last test takes its expected text from the command itself: it prints
 * one year of each conversation, deletes the other years from the database, and prints again.
 * Downloads must be empty when a test starts, since several compare its whole listing.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "tests/cli/HistoryRuns.h"
#include "tests/support/Sql.h"
#include "tools/SampleHistory.h"

using namespace Qt::StringLiterals;
using namespace quillo::testing::cli;

class TestTranscripts : public quillo::testing::cli::HistoryRunTest
{
    Q_OBJECT

private Q_SLOTS:
    void savesIntoDownloads();
    void savesAgainUnderANumberedName();
    void printsWithoutWriting_data();
    void printsWithoutWriting();
    void printsAPeriod_data();
    void printsAPeriod();
    void savesAPeriod();
    void printsAPeriodAsAHistoryWithoutTheOthers();
};

void TestTranscripts::savesIntoDownloads()
{
    writeSampleHistory();
    const Outcome outcome = runCli({ u"save"_s, u"p:+33612345678"_s });
    const QString path = downloads() + u"/Quillo - +33612345678.txt"_s;
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, u"Saved 4 messages to "_s + path + u'\n');
    QCOMPARE(entries(downloads()), QStringList { u"Quillo - +33612345678.txt"_s });
    QCOMPARE(contents(path), annTranscript());
}

void TestTranscripts::savesAgainUnderANumberedName()
{
    writeSampleHistory();
    // This save has to succeed and leave its file, or the second would find the plain name free.
    QCOMPARE(runCli({ u"save"_s, u"p:+33612345678"_s }).code, 0);
    const Outcome outcome = runCli({ u"save"_s, u"--json"_s, u"p:+33612345678"_s });
    const QString path = downloads() + u"/Quillo - +33612345678 (2).txt"_s;
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    // Without --from and --to both keys are still present, as null.
    QCOMPARE(parsed(outcome.out),
        QJsonValue(QJsonObject {
            { u"path"_s, path }, { u"count"_s, 4 }, { u"from"_s, QJsonValue::Null }, { u"to"_s, QJsonValue::Null } }));
    QCOMPARE(contents(path), annTranscript());
    // The lists are compared in order, with the numbered name first: a space sorts before a dot.
    QCOMPARE(
        entries(downloads()), (QStringList { u"Quillo - +33612345678 (2).txt"_s, u"Quillo - +33612345678.txt"_s }));
}

void TestTranscripts::printsWithoutWriting_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("transcript");

    const QString cafe = u"Quillo Export · iMessage · Café\n"
                         "[05/11/2016, 00:53:20] carl@example.com: bonjour\n"_s;
    QTest::newRow("merged chats") << u"p:+33612345678"_s << annTranscript();
    // The é is one character in this id and an e followed by U+0301 in the next; both must find
    // the same conversation.
    QTest::newRow("composed id") << u"g:Café"_s << cafe;
    QTest::newRow("decomposed id") << u"g:Cafe\u0301"_s << cafe;
}

void TestTranscripts::printsWithoutWriting()
{
    QFETCH(QString, id);
    QFETCH(QString, transcript);

    writeSampleHistory();
    const Outcome outcome = runCli({ u"print"_s, id });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, transcript);
    QCOMPARE(entries(downloads()), QStringList());
    // Library holds the history itself, so any other new entry at the top of the home folder fails
    // the test.
    QCOMPARE(entries(QDir::homePath()), (QStringList { u"Downloads"_s, u"Library"_s }));
}

void TestTranscripts::printsAPeriod_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("transcript");

    const QStringList lines = annTranscript().split(u'\n');
    // The same day at both ends still gives its three messages, so both ends belong to the period.
    QTest::newRow("one day") << QStringList { u"--from"_s, u"2023-03-08"_s, u"--to"_s, u"2023-03-08"_s }
                             << QStringList { lines[0], lines[2], lines[3], lines[4], QString() }.join(u'\n');
    QTest::newRow("up to a day") << QStringList { u"--to=2021-08-07"_s } << lines[0] + u'\n' + lines[1] + u'\n';
    // A period without messages is no error: the title is printed alone, with code 0.
    QTest::newRow("after the last message") << QStringList { u"--from"_s, u"2023-03-09"_s } << lines[0] + u'\n';
}

void TestTranscripts::printsAPeriod()
{
    QFETCH(QStringList, options);
    QFETCH(QString, transcript);

    writeSampleHistory();
    const Outcome outcome = runCli(QStringList { u"print"_s, u"p:+33612345678"_s } + options);
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, transcript);
}

void TestTranscripts::savesAPeriod()
{
    writeSampleHistory();
    const Outcome outcome = runCli({ u"save"_s, u"p:+33612345678"_s, u"--from"_s, u"2023-03-08"_s, u"--json"_s });
    const QString path = downloads() + u"/Quillo - +33612345678.txt"_s;
    QCOMPARE(outcome.code, 0);
    // The count covers the period, three messages of the four, and the end left open is null.
    QCOMPARE(parsed(outcome.out),
        QJsonValue(QJsonObject {
            { u"path"_s, path }, { u"count"_s, 3 }, { u"from"_s, u"2023-03-08"_s }, { u"to"_s, QJsonValue::Null } }));
    QVERIFY(!contents(path).contains(u"sms"_s));
}

// The largest conversations of the sample history, printed over a year, are what print gives of a
// copy of the history without the messages of other years.
void TestTranscripts::printsAPeriodAsAHistoryWithoutTheOthers()
{
    quillo::tools::writeSampleHistory(QDir::homePath(), 1, 3000);
    const QJsonArray listed = parsed(runCli({ u"list"_s, u"--json"_s }).out).toArray();
    QVERIFY(listed.size() > 3);
    QStringList ids;
    // Runs parallel to ids: printed[i] is the text for ids[i].
    QList<QString> printed;
    for (const QJsonValue& conversation : listed) {
        const QString id = conversation[u"id"_s].toString();
        const Outcome outcome = runCli({ u"print"_s, id, u"--from"_s, u"2019-01-01"_s, u"--to"_s, u"2019-12-31"_s });
        QCOMPARE(outcome.code, 0);
        // Keeps conversations with at least three lines below the title in that year; the others
        // would compare little.
        if (outcome.out.count(u'\n') > 3) {
            ids.append(id);
            printed.append(outcome.out);
        }
    }
    // Guards against a sample so thin that the loop below would pass with hardly anything to
    // compare.
    QVERIFY(ids.size() >= 3);
    // 2019-01-01 and 2020-01-01 at midnight UTC, in seconds since 2001.
    QVERIFY(quillo::testing::execute(QDir::home().filePath(u"Library/Messages/chat.db"_s),
        u"DELETE FROM message WHERE NOT ((CASE WHEN date <= 1000000000000 THEN date ELSE date / 1e9 END) >= 567993600 "
        "AND (CASE WHEN date <= 1000000000000 THEN date ELSE date / 1e9 END) < 599529600)"_s));
    // The deletion read dates in two units, up to 1e12 as seconds and above that as nanoseconds:
    // 600000000000000000 counts as 600000000 seconds, past the end of 2019, and is gone. Its upper
    // bound is exclusive, which matches --to 2019-12-31 taking in that whole day.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const Outcome outcome = runCli({ u"print"_s, ids[i] });
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.out, printed[i]);
    }
}

QTEST_GUILESS_MAIN(TestTranscripts)
#include "TestTranscripts.moc"
