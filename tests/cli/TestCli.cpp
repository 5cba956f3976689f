/*
 * Runs the built command as a separate process against histories, backups and contacts files made
 * for the occasion, and checks exit codes, both output streams and the files left behind. The
 * usual path is init() emptying the home, a writer filling it, runCli() running the command in a
 * fixed environment, and comparisons with hand-written text or JSON. Where the result depends on
 * generated data, the expected value comes from the library itself or from a second run. Full and
 * read-only disks are imitated with small file systems mounted in a separate namespace, and those
 * tests are skipped where that is not possible.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "model/SenderName.h"
#include "platform/xdg/XdgUserSession.h"
#include "tests/support/PageDamage.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Sql.h"
#include "tools/BackupWriter.h"
#include "tools/HistoryWriter.h"
#include "tools/SampleBackup.h"
#include "tools/SampleHistory.h"

using namespace Qt::StringLiterals;
using quillo::testing::snapshotFolders;
using quillo::tools::HistoryWriter;

namespace {

constexpr int timeout = 60000;  // only a hung command comes near it

const QString ann = u"+33612345678"_s;

// The state of the home folder that a row of exitCodes() asks for before the command runs.
enum class History
{
    none,
    sample,
    unreadable,
};

// What one run of the command left.
struct Outcome
{
    int code = -1;  // -1 when the command crashed or hung
    QString out;
    QString err;
};

// The test's private home, with English texts, the C locale and UTC.
QProcessEnvironment cliEnvironment()
{
    // Starting from the test's own environment hands HOME and the temporary folder on to the
    // command, so both sides look at the same files.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LANGUAGE"_s, u"en"_s);
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    // Transcripts show local time. Without a fixed zone the expected hours, such as 20:26:40 for
    // second 700000000, would change with the machine.
    environment.insert(u"TZ"_s, u"UTC"_s);
    return environment;
}

// Runs `program` (the built command unless told) with `arguments` in the environment above.
Outcome runCli(const QStringList& arguments, const QString& program = QStringLiteral(CLI_PATH))
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.start(program, arguments);
    // This is also false when the program cannot be started, so a missing tool ends in code -1
    // like a hang.
    if (!process.waitForFinished(timeout)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return {};
    }
    Outcome outcome;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    // After a crash exitCode() means nothing, so the code stays -1, while the output read so far
    // is kept for the failure message.
    if (process.exitStatus() == QProcess::NormalExit) {
        outcome.code = process.exitCode();
    }
    return outcome;
}

// ROWIDs of the sample chats, needed where a test compares chatIds. Tests that ask by conversation
// id ignore them.
struct SampleChats
{
    qint64 withAnn = 0;
    qint64 family = 0;
    qint64 withBob = 0;
    qint64 annBySms = 0;
    qint64 cafe = 0;
};

// Ann over iMessage and over SMS (one conversation of two chats), a group named Family, Bob, and a
// group named Café.
SampleChats writeSampleHistory()
{
    HistoryWriter history(QDir::homePath());
    const qint64 annHandle = history.addHandle(ann);
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    const qint64 carl = history.addHandle(u"carl@example.com"_s);
    const qint64 annSms = history.addHandle(ann, u"SMS"_s);
    SampleChats chats;
    chats.withAnn = history.addChat({ annHandle });
    chats.family = history.addChat({ annHandle, bob }, u"Family"_s);
    chats.withBob = history.addChat({ bob });
    chats.annBySms = history.addChat({ annSms }, QString(), u"SMS"_s);
    chats.cafe = history.addChat({ annHandle, carl }, u"Café"_s);
    history.addMessage({ .chat = chats.withAnn, .handle = annHandle, .date = 700000000, .text = u"hello"_s });
    history.addMessage({ .chat = chats.withAnn, .date = 700000001, .fromMe = true, .text = u"hi"_s });
    // Repeats the text of an earlier message on purpose: both must be kept, which makes 4 messages
    // in Ann's conversation together with the SMS.
    history.addMessage({ .chat = chats.withAnn, .handle = annHandle, .date = 700000002, .text = u"hello"_s });
    // This date is in nanoseconds while the others are in seconds, so both units are read in one
    // history. It stands for second 700000100.25, hence the .250 expected in the JSON listing.
    history.addMessage({ .chat = chats.family, .handle = bob, .date = 700000100250000000, .text = u"dinner?"_s });
    history.addMessage({ .chat = chats.withBob, .handle = bob, .date = 600000000, .text = u"old"_s });
    history.addMessage({ .chat = chats.annBySms, .handle = annSms, .date = 650000000, .text = u"sms"_s });
    history.addMessage({ .chat = chats.cafe, .handle = carl, .date = 500000000, .text = u"bonjour"_s });
    return chats;
}

// The transcript of Ann's conversation, as the application saves it.
QString annTranscript()
{
    // The sender of outgoing messages is named after the user running the test, so the name is
    // asked of the session and not written down.
    const QString me = quillo::senderName(quillo::XdgUserSession().fullName());
    return u"Quillo Export · iMessage · +33612345678\n"
           "[07/08/2021, 03:33:20] +33612345678: sms\n"
           "[08/03/2023, 20:26:40] +33612345678: hello\n"
           "[08/03/2023, 20:26:41] "_s
        + me
        + u": hi\n"
          "[08/03/2023, 20:26:42] +33612345678: hello\n"_s;
}

QString downloads()
{
    return QDir::home().filePath(u"Downloads"_s);
}

QString contents(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty string, which then fails the comparison with an
    // expected transcript.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList entries(const QString& folder)
{
    // Hidden entries count too, so a temporary file forgotten by a save is noticed. The sort by
    // name gives the lists a fixed order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QJsonValue parsed(const QString& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // Undefined equals none of the expected arrays or objects, so output that is not JSON
        // fails the comparison.
        return QJsonValue::Undefined;
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// What a load of the sample backup in `folder` writes into its snapshot: the Manifest.db copy,
// then sms.db and the phone's book with their companions.
qint64 backupCopyBytes(const QString& folder)
{
    // The result has to match what the command copies, because refusesToFillTheTemporaryFolder()
    // works out the free space from it.
    qint64 bytes = QFileInfo(folder + u"/Manifest.db"_s).size();
    for (const QString& path : { quillo::tools::messagesPath, quillo::tools::phoneBookPath }) {
        for (const QString& suffix : { QString(), u"-wal"_s, u"-shm"_s }) {
            const QString id = quillo::tools::BackupWriter::fileId(quillo::tools::messagesDomain, path + suffix);
            // A backup keeps a file in a subfolder named after the first two characters of its id.
            // A companion that does not exist has size 0 and adds nothing.
            bytes += QFileInfo(folder + u'/' + id.left(2) + u'/' + id).size();
        }
    }
    return bytes;
}

}  // namespace

class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void exitCodes_data();
    void exitCodes();
    void refusesAContactsFileThatIsAPipe();
    void refusesAContactsFileTooLongToRead();
    void listsAsJson();
    void listsAsAlignedTable();
    void writesLastAsIsoUtc_data();
    void writesLastAsIsoUtc();
    void savesIntoDownloads();
    void savesAgainUnderANumberedName();
    void printsWithoutWriting_data();
    void printsWithoutWriting();
    void printsAPeriod_data();
    void printsAPeriod();
    void savesAPeriod();
    void printsAPeriodAsAHistoryWithoutTheOthers();
    void namesFromContactsFiles();
    void tellsItsVersion();
    void helps();
    void damagedHistoryIsReportedIncomplete_data();
    void damagedHistoryIsReportedIncomplete();
    void nextRunRemovesTheCopyOfAKilledOne();
    void refusesToFillTheTemporaryFolder_data();
    void refusesToFillTheTemporaryFolder();
    void saveSaysWhereAndWhyItFailed_data();
    void saveSaysWhereAndWhyItFailed();
};

void TestCli::initTestCase()
{
    // When this fails Qt Test runs none of the tests, so a missing binary is reported once and not
    // as a code of -1 everywhere.
    QVERIFY2(QFileInfo(QStringLiteral(CLI_PATH)).isExecutable(), CLI_PATH);
}

void TestCli::init()
{
    // Deletes the whole home folder, so the test must run with a HOME of its own. Nothing a
    // previous row wrote or saved can then affect the next.
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(downloads()));
}

void TestCli::cleanup()
{
    // Checked after every row, failures included: whatever the exit code, a finished command must
    // have removed its copy of the history.
    QCOMPARE(snapshotFolders(), QStringList());
}

void TestCli::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<History>("history");
    QTest::addColumn<int>("code");
    // A part of standard error, not all of it, so a row can quote just the words that matter to
    // it.
    QTest::addColumn<QString>("message");

    const QString id = u"p:+33612345678"_s;
    // In these rows 2 stands for a command line that cannot be used, 3 for no history found, 4 for
    // an id that matches no conversation, and 1 for a history that is there but does not open.
    QTest::newRow("no command") << QStringList() << History::sample << 2 << u"No command given."_s;
    QTest::newRow("unknown command") << QStringList { u"show"_s } << History::sample << 2
                                     << u"Unknown command 'show'."_s;
    QTest::newRow("unknown option") << QStringList { u"list"_s, u"--fast"_s } << History::sample << 2
                                    << u"Unknown option 'fast'."_s;
    QTest::newRow("save without an id") << QStringList { u"save"_s } << History::sample << 2
                                        << u"The save command needs the id of a conversation."_s;
    QTest::newRow("print without an id") << QStringList { u"print"_s } << History::sample << 2
                                         << u"The print command needs the id of a conversation."_s;
    QTest::newRow("extra argument") << QStringList { u"print"_s, id, u"more"_s } << History::sample << 2
                                    << u"Unexpected argument 'more'."_s;
    QTest::newRow("print as json") << QStringList { u"print"_s, id, u"--json"_s } << History::sample << 2
                                   << u"--json"_s;
    QTest::newRow("no history") << QStringList { u"list"_s } << History::none << 3 << u"Bring your messages here\n"_s;
    QTest::newRow("no history to save from")
        << QStringList { u"save"_s, id } << History::none << 3 << u"in your home folder"_s;
    QTest::newRow("unknown id") << QStringList { u"save"_s, u"g:Nobody"_s } << History::sample << 4 << u"'g:Nobody'"_s;
    QTest::newRow("unknown id to print") << QStringList { u"print"_s, u"p:"_s } << History::sample << 4 << u"'p:'"_s;
    QTest::newRow("unreadable store") << QStringList { u"list"_s } << History::unreadable << 1
                                      << u"Couldn’t open the history “%1”.\nIts database doesn’t open"_s.arg(
                                             QDir::home().filePath(u"Library/Messages/chat.db"_s));
    const QString missing = QDir::home().filePath(u"nowhere.vcf"_s);
    QTest::newRow("missing contacts file") << QStringList { u"list"_s, u"--contacts"_s,
        missing } << History::sample << 2 << u"quillo-export-cli: cannot read the contacts file '%1'."_s.arg(missing);
    // The option comes before the command here, so this row also shows that their order is free.
    QTest::newRow("contacts file that is a folder") << QStringList { u"--contacts"_s, downloads(), u"print"_s, id }
                                                    << History::sample << 2 << u"'%1'"_s.arg(downloads());
    // Checked before anything is loaded, so before the history is found missing.
    QTest::newRow("missing contacts file, no history")
        << QStringList { u"list"_s, u"--contacts"_s, missing } << History::none << 2 << missing;
    // 2023 is not a leap year, so the form is right but the day does not exist. This row and the
    // following ones have no history and still expect 2, not 3: the options must be checked before
    // a history is looked for.
    QTest::newRow("a day that is not in the calendar")
        << QStringList { u"save"_s, id, u"--from"_s, u"2023-02-29"_s } << History::none << 2
        << u"The --from option needs a date of the calendar as YYYY-MM-DD, not '2023-02-29'."_s;
    QTest::newRow("a date in another form") << QStringList { u"print"_s, id, u"--to"_s, u"2023-3-8"_s } << History::none
                                            << 2 << u"--to option needs a date"_s;
    QTest::newRow("a date with a time") << QStringList { u"print"_s, id, u"--to=2023-03-08T10:00"_s } << History::none
                                        << 2 << u"--to option needs a date"_s;
    QTest::newRow("from after to") << QStringList { u"print"_s, id, u"--from"_s, u"2023-03-09"_s, u"--to"_s,
        u"2023-03-08"_s } << History::none
                                   << 2 << u"The --from date comes after the --to date."_s;
    // A period only makes sense for one conversation's messages, so list and backups must refuse
    // the option instead of ignoring it.
    QTest::newRow("a period of the listing") << QStringList { u"list"_s, u"--from"_s, u"2023-03-09"_s } << History::none
                                             << 2 << u"The list command has no --from option."_s;
    QTest::newRow("a period of the backups") << QStringList { u"backups"_s, u"--to"_s, u"2023-03-09"_s }
                                             << History::none << 2 << u"The backups command has no --to option."_s;
}

void TestCli::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(History, history);
    QFETCH(int, code);
    QFETCH(QString, message);

    // With History::none the home keeps only the empty Downloads folder made by init().
    if (history == History::sample) {
        writeSampleHistory();
    } else if (history == History::unreadable) {
        // A file that is no database passes the access test but does not open.
        QVERIFY(QDir().mkpath(QDir::home().filePath(u"Library/Messages"_s)));
        // The file is closed at the end of this block, so its content is on disk before the
        // command starts.
        QFile file(QDir::home().filePath(u"Library/Messages/chat.db"_s));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a database\n"_ba.repeated(300)) > 0);
    }
    const Outcome outcome = runCli(arguments);
    QCOMPARE(outcome.code, code);
    // Errors go to standard error only, so a script reading the output never takes a message for
    // data.
    QCOMPARE(outcome.out, QString());
    QVERIFY2(outcome.err.contains(message), qUtf8Printable(outcome.err));
    // A failed save must not leave a file, not even an empty one.
    QCOMPARE(entries(downloads()), QStringList());
}

// Opening a FIFO for reading waits for a writer: the command must answer without one.
void TestCli::refusesAContactsFileThatIsAPipe()
{
    writeSampleHistory();
    const QString pipe = QDir::home().filePath(u"pipe.vcf"_s);
    // Nobody ever opens the other end. A command that blocked on it would be killed after the
    // timeout and give -1 instead of 2.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const Outcome outcome = runCli({ u"list"_s, u"--contacts"_s, pipe });
    QCOMPARE(outcome.code, 2);
    QCOMPARE(outcome.err, u"quillo-export-cli: cannot read the contacts file '%1'.\n"_s.arg(pipe));
}

// A sparse file of 4 GB takes no room on disk; read whole, it would take 4 GB of memory.
void TestCli::refusesAContactsFileTooLongToRead()
{
    writeSampleHistory();
    const QString huge = QDir::home().filePath(u"huge.vcf"_s);
    QFile file(huge);
    // The cast comes before the shift because 4 << 30 does not fit in an int.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(4) << 30));
    file.close();
    const Outcome outcome = runCli({ u"list"_s, u"--contacts"_s, huge });
    QCOMPARE(outcome.code, 2);
    QCOMPARE(outcome.err, u"quillo-export-cli: cannot read the contacts file '%1'.\n"_s.arg(huge));
}

void TestCli::listsAsJson()
{
    const SampleChats chats = writeSampleHistory();
    const Outcome outcome = runCli({ u"list"_s, u"--json"_s });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    // Conversations come with the latest message first: Family at second 700000100, Ann at
    // 700000002, Bob at 600000000, Café at 500000000. Ann's entry names both of her chats and
    // counts 3 + 1 messages. The order of keys inside an object does not matter to the comparison,
    // the order of the array does.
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

void TestCli::listsAsAlignedTable()
{
    {
        // The block ends the writer's life before the command reads the history.
        HistoryWriter history(QDir::homePath());
        const qint64 annHandle = history.addHandle(ann);
        const qint64 bob = history.addHandle(u"bob@example.com"_s);
        const qint64 carl = history.addHandle(u"carl@example.com"_s);
        // The tab and the line break must come out as spaces, or they would split the row and
        // break the columns.
        const qint64 work = history.addChat({ annHandle, bob }, u"Work\tteam\nchat"_s);
        const qint64 family = history.addChat({ bob, carl }, u"家族 👪"_s);
        // An e followed by a combining accent: five characters that fill four columns, so padding
        // by string length would be one off.
        const qint64 cafe = history.addChat({ annHandle, carl }, u"Cafe\u0301"_s);
        const qint64 alone = history.addChat({ annHandle });
        // Twelve messages make a count of two digits, which shows that the shorter counts are
        // aligned to the right.
        for (qint64 i = 0; i < 12; ++i) {
            history.addMessage({ .chat = work, .handle = bob, .date = 700000200 + i, .text = u"standup"_s });
        }
        history.addMessage({ .chat = family, .handle = bob, .date = 699900000, .text = u"dinner"_s });
        history.addMessage({ .chat = family, .handle = carl, .date = 699900001, .text = u"yes"_s });
        for (qint64 i = 0; i < 3; ++i) {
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

void TestCli::writesLastAsIsoUtc_data()
{
    QTest::addColumn<qint64>("date");
    QTest::addColumn<QString>("last");

    QTest::newRow("reference date") << qint64(0) << u"2001-01-01T00:00:00.000Z"_s;
    // 700000000123999999 nanoseconds are 700000000.123999999 seconds. The milliseconds are cut to
    // .123; rounding would give .124.
    QTest::newRow("nanoseconds floored") << qint64(700000000123999999) << u"2023-03-08T20:26:40.123Z"_s;
    QTest::newRow("one second before") << qint64(-1) << u"2000-12-31T23:59:59.000Z"_s;
    // Up to and including 1000000000000 a date counts as seconds, above that as nanoseconds, so
    // this row sits on the limit. It also gives a year of five digits.
    QTest::newRow("largest seconds") << qint64(1000000000000) << u"33689-09-27T01:46:40.000Z"_s;
    // 63145526400 seconds are 730851 days, the span from the start of year 0 to the start of 2001.
    // The next row goes one second further back and must show a minus sign with the year still
    // padded to four digits.
    QTest::newRow("year 0 begins") << qint64(-63145526400) << u"0000-01-01T00:00:00.000Z"_s;
    QTest::newRow("year -1 ends") << qint64(-63145526401) << u"-0001-12-31T23:59:59.000Z"_s;
    QTest::newRow("three-digit negative year") << qint64(-70000000000) << u"-0218-10-15T19:33:20.000Z"_s;
    QTest::newRow("seven-digit negative year") << qint64(-100000000000000) << u"-3166873-02-25T14:13:20.000Z"_s;
}

void TestCli::writesLastAsIsoUtc()
{
    QFETCH(qint64, date);
    QFETCH(QString, last);

    {
        HistoryWriter history(QDir::homePath());
        const qint64 handle = history.addHandle(ann);
        history.addMessage({ .chat = history.addChat({ handle }), .handle = handle, .date = date, .text = u"x"_s });
    }
    const Outcome outcome = runCli({ u"list"_s, u"--json"_s });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    // A missing entry or key gives an empty string here, so bad output fails the comparison and
    // does not crash the test.
    QCOMPARE(parsed(outcome.out)[0][u"last"_s].toString(), last);
}

void TestCli::savesIntoDownloads()
{
    writeSampleHistory();
    const Outcome outcome = runCli({ u"save"_s, u"p:+33612345678"_s });
    const QString path = downloads() + u"/Quillo - +33612345678.txt"_s;
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, u"Saved 4 messages to "_s + path + u'\n');
    // The exact list also rules out a temporary file left next to the transcript.
    QCOMPARE(entries(downloads()), QStringList { u"Quillo - +33612345678.txt"_s });
    QCOMPARE(contents(path), annTranscript());
}

void TestCli::savesAgainUnderANumberedName()
{
    writeSampleHistory();
    QCOMPARE(runCli({ u"save"_s, u"p:+33612345678"_s }).code, 0);
    const Outcome outcome = runCli({ u"save"_s, u"--json"_s, u"p:+33612345678"_s });
    const QString path = downloads() + u"/Quillo - +33612345678 (2).txt"_s;
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    // The whole object is compared, so a complete save must not carry the "complete" key that
    // damagedHistoryIsReportedIncomplete() expects. Without a period both dates are null, not
    // absent.
    QCOMPARE(parsed(outcome.out),
        QJsonValue(QJsonObject {
            { u"path"_s, path }, { u"count"_s, 4 }, { u"from"_s, QJsonValue::Null }, { u"to"_s, QJsonValue::Null } }));
    QCOMPARE(contents(path), annTranscript());
    // The numbered file sorts first because a space comes before a dot. The first file must still
    // be there.
    QCOMPARE(
        entries(downloads()), (QStringList { u"Quillo - +33612345678 (2).txt"_s, u"Quillo - +33612345678.txt"_s }));
}

void TestCli::printsWithoutWriting_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("transcript");

    const QString cafe = u"Quillo Export · iMessage · Café\n"
                         "[05/11/2016, 00:53:20] carl@example.com: bonjour\n"_s;
    QTest::newRow("merged chats") << u"p:+33612345678"_s << annTranscript();
    QTest::newRow("composed id") << u"g:Café"_s << cafe;
    // The history holds the name with a single é, while this id spells it as e plus an accent.
    // Both spellings must find the same conversation.
    QTest::newRow("decomposed id") << u"g:Cafe\u0301"_s << cafe;
}

void TestCli::printsWithoutWriting()
{
    QFETCH(QString, id);
    QFETCH(QString, transcript);

    writeSampleHistory();
    const Outcome outcome = runCli({ u"print"_s, id });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, transcript);
    QCOMPARE(entries(downloads()), QStringList());
    // Library comes from the history writer and Downloads from init(), so print itself has added
    // nothing to the home.
    QCOMPARE(entries(QDir::homePath()), (QStringList { u"Downloads"_s, u"Library"_s }));
}

void TestCli::printsAPeriod_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("transcript");

    const QStringList lines = annTranscript().split(u'\n');
    // The same day at both ends must give all of that day, so both limits are inclusive. The empty
    // last element brings back the final line break.
    QTest::newRow("one day") << QStringList { u"--from"_s, u"2023-03-08"_s, u"--to"_s, u"2023-03-08"_s }
                             << QStringList { lines[0], lines[2], lines[3], lines[4], QString() }.join(u'\n');
    QTest::newRow("up to a day") << QStringList { u"--to=2021-08-07"_s } << lines[0] + u'\n' + lines[1] + u'\n';
    // A period without messages is not an error: the header is printed alone and the code is 0.
    QTest::newRow("after the last message") << QStringList { u"--from"_s, u"2023-03-09"_s } << lines[0] + u'\n';
}

void TestCli::printsAPeriod()
{
    QFETCH(QStringList, options);
    QFETCH(QString, transcript);

    writeSampleHistory();
    const Outcome outcome = runCli(QStringList { u"print"_s, u"p:+33612345678"_s } + options);
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, transcript);
}

void TestCli::savesAPeriod()
{
    writeSampleHistory();
    // Only one end is given, so the JSON must show the date for it and null for the other. The SMS
    // of 2021 falls out, leaving 3 of the 4 messages.
    const Outcome outcome = runCli({ u"save"_s, u"p:+33612345678"_s, u"--from"_s, u"2023-03-08"_s, u"--json"_s });
    const QString path = downloads() + u"/Quillo - +33612345678.txt"_s;
    QCOMPARE(outcome.code, 0);
    QCOMPARE(parsed(outcome.out),
        QJsonValue(QJsonObject {
            { u"path"_s, path }, { u"count"_s, 3 }, { u"from"_s, u"2023-03-08"_s }, { u"to"_s, QJsonValue::Null } }));
    QVERIFY(!contents(path).contains(u"sms"_s));
}

// The largest conversations of the sample history, printed over a year, are what print gives of a
// copy of the history without the messages of other years.
void TestCli::printsAPeriodAsAHistoryWithoutTheOthers()
{
    // The generator from the tools, not the small sample above, which has the same name and no
    // arguments.
    quillo::tools::writeSampleHistory(QDir::homePath(), 1, 3000);
    const QJsonArray listed = parsed(runCli({ u"list"_s, u"--json"_s }).out).toArray();
    QVERIFY(listed.size() > 3);
    QStringList ids;
    QList<QString> printed;
    for (const QJsonValue& conversation : listed) {
        const QString id = conversation[u"id"_s].toString();
        const Outcome outcome = runCli({ u"print"_s, id, u"--from"_s, u"2019-01-01"_s, u"--to"_s, u"2019-12-31"_s });
        QCOMPARE(outcome.code, 0);
        // Keeps transcripts of more than three lines. A conversation with little or nothing in
        // 2019 would print hardly more than its header and prove little.
        if (outcome.out.count(u'\n') > 3) {
            ids.append(id);
            printed.append(outcome.out);
        }
    }
    // Guards against a test that passes because it compared nothing.
    QVERIFY(ids.size() >= 3);
    // 2019-01-01 and 2020-01-01 at midnight UTC, in seconds since 2001.
    QVERIFY(quillo::testing::execute(QDir::home().filePath(u"Library/Messages/chat.db"_s),
        u"DELETE FROM message WHERE NOT ((CASE WHEN date <= 1000000000000 THEN date ELSE date / 1e9 END) >= 567993600 "
        "AND (CASE WHEN date <= 1000000000000 THEN date ELSE date / 1e9 END) < 599529600)"_s));
    // The deletion keeps dates from 567993600 up to, but not including, 599529600, so all of 31
    // December stays, as with --to. Its CASE first turns nanoseconds into seconds, as the history
    // mixes both. The same ids, now printed without a period, must give the same bytes.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const Outcome outcome = runCli({ u"print"_s, ids[i] });
        QCOMPARE(outcome.code, 0);
        QCOMPARE(outcome.out, printed[i]);
    }
}

// The files are read in the order given, after every address book, so the last one wins; a card
// libebook finds damaged is skipped without a word.
void TestCli::namesFromContactsFiles()
{
    writeSampleHistory();
    // The file is closed when the lambda returns, so the cards are complete before the command
    // reads them.
    const auto write = [](const QString& name, const QByteArray& cards) {
        QFile file(QDir::home().filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cards);
    };
    // Ann's number is in its national form and Bob's address in another case than in the history.
    // Bob's card comes after the damaged one, so finding his name shows that reading goes on past
    // it.
    write(u"first.vcf"_s,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Card;Ann;;;\r\nTEL:06 12 34 56 78\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\n\x01:::\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Card;Bob;;;\r\nEMAIL:Bob@Example.com\r\nEND:VCARD\r\n");
    // The second file differs in version, line endings and encoding: the quoted-printable
    // Lat=C3=A9r is Latér in UTF-8.
    write(u"second.vcf"_s,
        "BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-PRINTABLE:Lat=C3=A9r;Ann;;;\nTEL:+33612345678\nEND:VCARD\n");
    // The option is given twice, once on each side of the command, and both files must be used in
    // that order.
    const Outcome outcome = runCli({ u"--contacts"_s, QDir::home().filePath(u"first.vcf"_s), u"list"_s, u"--contacts"_s,
        QDir::home().filePath(u"second.vcf"_s) });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QVERIFY2(outcome.out.contains(u"Ann Latér"_s) && outcome.out.contains(u"Bob Card"_s), qUtf8Printable(outcome.out));
    // The name from the first file must be replaced, not listed beside the second.
    QVERIFY2(!outcome.out.contains(u"Ann Card"_s), qUtf8Printable(outcome.out));
}

void TestCli::tellsItsVersion()
{
    const Outcome outcome = runCli({ u"--version"_s });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, u"quillo-export-cli " PROJECT_VERSION "\n"_s);
}

void TestCli::helps()
{
    // The home holds no history here, so help must not depend on one.
    const Outcome outcome = runCli({ u"--help"_s });
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.err, QString());
    QVERIFY2(outcome.out.contains(u"save ID [--from DATE] [--to DATE] [--json]"_s)
            && outcome.out.contains(u"print ID [--from DATE] [--to DATE]"_s)
            && outcome.out.contains(u"--from <DATE>"_s),
        qUtf8Printable(outcome.out));
}

void TestCli::damagedHistoryIsReportedIncomplete_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("table");

    QTest::newRow("list, a page of messages damaged") << u"list"_s << u"message"_s;
    QTest::newRow("save, a page of attachments damaged") << u"save"_s << u"attachment"_s;
    QTest::newRow("print, a page of attachments damaged") << u"print"_s << u"attachment"_s;
}

// What could be read is still written, then standard error says that part is missing, and the
// command fails.
void TestCli::damagedHistoryIsReportedIncomplete()
{
    QFETCH(QString, command);
    QFETCH(QString, table);

    quillo::tools::writeSampleHistory(QDir::homePath(), 7, 3000);
    // The result must be positive, or the history would be intact and the test would check
    // nothing. The damage is done before the expected transcript is made, so the library and the
    // command meet the same file.
    QVERIFY(quillo::testing::damageMiddlePage(quillo::MessagesDB::path(), table) > 0);
    // The conversation to save or print: the first whose transcript meets the damage.
    QString id;
    QByteArray transcript;
    {
        // The expected text is taken from the library in this process, since it depends on which
        // page was hit. The block closes the database before the command runs.
        const quillo::ContactNames names(nullptr);
        const quillo::MessagesDB::Opened opened = quillo::MessagesDB::open();
        QVERIFY(opened.db);
        const QString me = quillo::senderName(quillo::XdgUserSession().fullName());
        for (const quillo::Conversation& conversation : opened.db->conversations(names).conversations) {
            const quillo::Transcript exported = opened.db->exportTranscript(conversation, names, me);
            if (!exported.complete) {
                id = conversation.id;
                transcript = exported.text;
                break;
            }
        }
    }
    // The list command needs no id. For the others an empty one would mean that no transcript met
    // the damage, and the run below would test an unknown id instead.
    QVERIFY(command == u"list"_s || !id.isEmpty());

    const Outcome outcome = runCli(command == u"save"_s ? QStringList { command, u"--json"_s, id }
            : command == u"print"_s                     ? QStringList { command, id }
                                                        : QStringList { command });
    QCOMPARE(outcome.code, 1);
    QVERIFY2(outcome.err.contains(u"part of the history could not be read"_s), qUtf8Printable(outcome.err));
    if (command == u"print"_s) {
        QCOMPARE(outcome.out.toUtf8(), transcript);
    } else if (command == u"save"_s) {
        // The file name depends on the conversation, so it is read from the folder. value(0) gives
        // an empty name when nothing was saved, which fails the comparison without a crash.
        const QString path = downloads() + u'/' + entries(downloads()).value(0);
        // The count is the number of lines less the header: a transcript with 5 line breaks holds
        // 4 messages. This relies on each message taking one line.
        QCOMPARE(parsed(outcome.out),
            QJsonValue(QJsonObject { { u"path"_s, path }, { u"count"_s, transcript.count('\n') - 1 },
                { u"complete"_s, false }, { u"from"_s, QJsonValue::Null }, { u"to"_s, QJsonValue::Null } }));
        QCOMPARE(contents(path).toUtf8(), transcript);
    }
}

void TestCli::nextRunRemovesTheCopyOfAKilledOne()
{
    quillo::tools::writeSampleHistory(QDir::homePath(), 1, 20000);
    // Started by hand because runCli() would wait for the end, and this run has to be stopped
    // halfway.
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.start(QStringLiteral(CLI_PATH), { u"list"_s });
    QString copy;
    // Looks for a snapshot folder that already holds chat.db, which means that the load is under
    // way. The pause is only 200 microseconds because the copy may exist for a short time, and the
    // deadline keeps the loop from running forever if none appears.
    for (const QDeadlineTimer deadline(timeout); copy.isEmpty() && !deadline.hasExpired();) {
        for (const QString& folder : snapshotFolders()) {
            if (QFileInfo::exists(QDir::temp().filePath(folder + u"/chat.db"_s))) {
                copy = QDir::temp().filePath(folder);
            }
        }
        QThread::usleep(200);
    }
    // On Unix kill() sends SIGKILL, which the command cannot catch, so it has no chance to remove
    // its copy.
    process.kill();
    QVERIFY(process.waitForFinished(timeout));
    // Shows that the command was really killed and had not finished on its own before.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY2(QFileInfo::exists(copy + u"/chat.db"_s), "killed in the middle of its load, it leaves its copy");

    // The next run must both do its own work and clear away the leftover.
    const Outcome next = runCli({ u"list"_s, u"--json"_s });
    QCOMPARE(next.code, 0);
    QVERIFY(!QFileInfo::exists(copy));
}

void TestCli::refusesToFillTheTemporaryFolder_data()
{
    QTest::addColumn<bool>("backup");
    // Bytes that would remain free once the history has been copied.
    QTest::addColumn<qint64>("spare");
    QTest::addColumn<int>("code");

    // The file system holds 8 MiB, so the load must leave 5% of it, 419,430 bytes, free.
    QTest::newRow("room to spare") << false << qint64(1'000'000) << 0;
    QTest::newRow("short of the margin") << false << qint64(200'000) << 1;
    QTest::newRow("backup, room to spare") << true << qint64(1'000'000) << 0;
    // Short of the margin by less than the phone's address book (some 190 kB with its log and
    // index): refused only because the book counts too.
    QTest::newRow("backup, short by its address book") << true << qint64(319'430) << 1;
}

void TestCli::refusesToFillTheTemporaryFolder()
{
    QFETCH(bool, backup);
    QFETCH(qint64, spare);
    QFETCH(int, code);

    writeSampleHistory();
    QStringList command { QStringLiteral(CLI_PATH), u"list"_s };
    qint64 copied = 0;
    if (backup) {
        const QString folder = QDir::home().filePath(u"Backup"_s);
        quillo::tools::writeSampleBackup(folder, 2000);
        copied = backupCopyBytes(folder);
        // The backup is named on the command line, so the history in the home, written in either
        // case, is not the one measured.
        command << u"--backup"_s << folder;
    } else {
        for (const QString& name : { u"chat.db"_s, u"chat.db-wal"_s, u"chat.db-shm"_s }) {
            copied += QFileInfo(QDir::home().filePath(u"Library/Messages/"_s + name)).size();
        }
    }
    constexpr qint64 size = 8 << 20;
    // What to take up so that exactly `spare` is left after the copy. If the copy were 500,000
    // bytes and 1,000,000 were to spare, 8,388,608 - 1,500,000 = 6,888,608 would be filled. The
    // copy and the spare room must stay below 8 MiB together, as fallocate needs a positive
    // length.
    const qint64 fill = size - copied - spare;
    const QString small = QDir::temp().filePath(u"small"_s);
    // Only the mount point is made here. What is mounted on it is seen inside the namespace alone,
    // so out here the folder stays empty.
    QVERIFY(QDir().mkpath(small));
    // A file system of its own, mounted in a mount namespace of the run's own, with `fill` bytes
    // taken; the command's snapshot goes there. Exit 99: the command left something behind.
    const QString script = uR"sh(set -eu
small=$1 fill=$2
shift 2
mount -t tmpfs -o size=8m,mode=0700 quillo-small "$small" || exit 98
fallocate -l "$fill" "$small/fill"
set +e
TMPDIR=$small "$@"
code=$?
rm "$small/fill"
[ -z "$(ls -A "$small")" ] || exit 99
exit $code)sh"_s;
    // Root may make a mount namespace directly. Another user needs a user namespace as well, in
    // which it is mapped to root.
    QStringList isolated = ::geteuid() == 0 ? QStringList() : QStringList { u"--user"_s, u"--map-root-user"_s };
    // The second sh becomes $0 of the script, then come $1 and $2. After the shift, the remaining
    // arguments are the command to run. The script turns off set -e before that command, so a
    // failure still reaches the clean-up check and its code is passed on.
    isolated << u"--mount"_s << u"sh"_s << u"-c"_s << script << u"sh"_s << small << QString::number(fill);
    // A trial with `true` goes through the same mount and fill. Where the system forbids them or
    // has no unshare, the test is skipped, so a failure of the real run can be laid to the
    // command.
    if (runCli(isolated + QStringList { u"true"_s }, u"unshare"_s).code != 0) {
        QVERIFY(QDir(small).removeRecursively());
        QSKIP("no mount namespace of our own here: cannot make a small file system");
    }
    const Outcome outcome = runCli(isolated + command, u"unshare"_s);
    // Removed before the comparisons, since a failing one leaves the function at once.
    QVERIFY(QDir(small).removeRecursively());
    QCOMPARE(outcome.code, code);
    if (code != 0) {
        // The refusal must come before any of the listing is printed.
        QCOMPARE(outcome.out, QString());
        QVERIFY2(outcome.err.contains(u"Not enough room to copy the history."_s), qUtf8Printable(outcome.err));
    }
}

void TestCli::saveSaysWhereAndWhyItFailed_data()
{
    QTest::addColumn<QString>("how");
    // %1 stands for the Downloads folder and is filled in by the test. The whole of standard error
    // is compared with it.
    QTest::addColumn<QString>("said");
    QTest::newRow("a full disk") << u"full"_s
                                 << u"The disk of the folder “%1” is full. Free some space, then save again."_s;
    // Mounted read-only, the folder refuses root as well.
    QTest::newRow("a read-only folder") << u"read-only"_s
                                        << u"The folder “%1” is read-only: the conversation couldn’t be saved there."_s;
}

void TestCli::saveSaysWhereAndWhyItFailed()
{
    QFETCH(QString, how);
    QFETCH(QString, said);

    writeSampleHistory();
    // A small file system of its own over Downloads, in a mount namespace of the run's own.
    const QString script = uR"sh(set -eu
downloads=$1 how=$2
shift 2
mount -t tmpfs -o size=1m quillo-downloads "$downloads" || exit 98
case $how in
full) cat /dev/zero > "$downloads/fill" 2>/dev/null || true ;;
read-only) mount -o remount,ro "$downloads" ;;
esac
exec "$@")sh"_s;
    // As in refusesToFillTheTemporaryFolder(), users other than root need a user namespace to be
    // allowed to mount.
    QStringList isolated = ::geteuid() == 0 ? QStringList() : QStringList { u"--user"_s, u"--map-root-user"_s };
    // Here $1 is the folder and $2 the kind of failure. In the full case cat stops with an error
    // once the disk is full, which the script expects and ignores. The final exec replaces the
    // shell, so the exit code is the command's own.
    isolated << u"--mount"_s << u"sh"_s << u"-c"_s << script << u"sh"_s << downloads() << how;
    // The trial sets up the same failing folder, then runs `true`, which writes nothing and so
    // succeeds wherever the mounts are allowed.
    if (runCli(isolated + QStringList { u"true"_s }, u"unshare"_s).code != 0) {
        QSKIP("no mount namespace of our own here: cannot make a small file system");
    }
    const Outcome outcome
        = runCli(isolated + QStringList { QStringLiteral(CLI_PATH), u"save"_s, u"p:+33612345678"_s }, u"unshare"_s);
    QCOMPARE(outcome.code, 1);
    QCOMPARE(outcome.out, QString());
    QCOMPARE(outcome.err, said.arg(downloads()) + u'\n');
    // Seen from outside the namespace this is the plain folder under the mount, and it must still
    // be empty.
    QCOMPARE(entries(downloads()), QStringList());
}

// No GUI application is created, so the test needs no display.
QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
