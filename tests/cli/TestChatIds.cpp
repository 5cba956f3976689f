/*
 * Runs the command line tool on histories written into the test's home and checks which
 * conversation an id of the form chat:ROWID leads to. A test writes a history, puts the ROWIDs it
 * got back into an id, runs print or save, and compares exit code, output and saved file with a
 * fixed transcript. The home folder is the state shared by test and command: init() empties it
 * before a test, and cleanup() checks that no snapshot folder outlives one.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "tests/cli/CliProcess.h"
#include "tests/support/SnapshotFolders.h"
#include "tools/HistoryWriter.h"

using namespace Qt::StringLiterals;
using quillo::testing::CliRun;
using quillo::testing::runCli;
using quillo::testing::snapshotFolders;
using quillo::tools::HistoryWriter;

namespace {

// Ann over iMessage and over SMS, which the listing merges into one conversation, and a group.
struct Chats
{
    // ROWIDs given out by the history writer. The tests take them from here instead of assuming
    // that numbering starts at 1.
    qint64 annByIMessage = 0;
    qint64 annBySms = 0;
    qint64 group = 0;
};

Chats writeHistory()
{
    // The writer is a local, so it is gone before the caller starts the command on the same files.
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    // The same number under a second service is a handle of its own, which is what makes two chats
    // for one person.
    const qint64 annSms = history.addHandle(u"+33612345678"_s, u"SMS"_s);
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    Chats chats;
    chats.annByIMessage = history.addChat({ ann });
    chats.annBySms = history.addChat({ annSms }, QString(), u"SMS"_s);
    chats.group = history.addChat({ ann, bob }, u"Family"_s);
    history.addMessage({ .chat = chats.annByIMessage, .handle = ann, .date = 700000000, .text = u"hello"_s });
    // Dates are seconds since 2001-01-01 UTC: 650000000 is 7 August 2021, 03:33:20, and 700000000
    // is 8 March 2023, 20:26:40. The SMS is older though its chat was added later, so the
    // transcript shows whether merged messages are sorted by date.
    history.addMessage({ .chat = chats.annBySms, .handle = annSms, .date = 650000000, .text = u"sms"_s });
    history.addMessage({ .chat = chats.group, .handle = bob, .date = 700000100, .text = u"dinner?"_s });
    return chats;
}

// Ann over SMS, in a chat of another name whose one message is a reaction, then over iMessage and
// RCS: the listing leaves the first chat out of her conversation, and its name out of her title.
struct QuietChat
{
    // The chat that holds just the reaction. Its ROWID must not lead to a conversation.
    qint64 quiet = 0;
    // The iMessage chat of the same person, which does lead to her conversation.
    qint64 talk = 0;
};

QuietChat writeHistoryWithAQuietChat()
{
    HistoryWriter history(QDir::homePath());
    const qint64 annSms = history.addHandle(u"+33612345678"_s, u"SMS"_s);
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    QuietChat chats;
    chats.quiet = history.addChat({ annSms }, u"Ann (old phone)"_s, u"SMS"_s);
    chats.talk = history.addChat({ ann });
    const qint64 annRcs = history.addHandle(u"+33612345678"_s, u"RCS"_s);
    // This ROWID stays local because no test asks for the RCS chat by id. Its message still has to
    // appear in the transcript.
    const qint64 again = history.addChat({ annRcs }, QString(), u"RCS"_s);
    // The earliest message of this history. If the chat were merged in, an extra line dated before
    // the SMS would show up and the count of saved messages would be 3.
    history.addMessage({ .chat = chats.quiet,
        .handle = annSms,
        .date = 600000000,
        .text = u"Liked \u201chello\u201d"_s,
        .associatedMessageType = 2001,
        .associatedMessageGuid = u"p:0/ABC"_s });
    history.addMessage({ .chat = chats.talk, .handle = ann, .date = 700000000, .text = u"hello"_s });
    // Same text and date as the SMS in writeHistory(), so one expected transcript serves both
    // histories.
    history.addMessage({ .chat = again, .handle = annRcs, .date = 650000000, .text = u"sms"_s });
    return chats;
}

// Bytes, not a QString, because it is compared with raw output and file contents; \xc2\xb7 is the
// middle dot in UTF-8.
const QByteArray annTranscript = "Quillo Export \xc2\xb7 iMessage \xc2\xb7 +33612345678\n"
                                 "[07/08/2021, 03:33:20] +33612345678: sms\n"
                                 "[08/03/2023, 20:26:40] +33612345678: hello\n";

}  // namespace

class TestChatIds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void printsTheConversationHoldingTheChat_data();
    void printsTheConversationHoldingTheChat();
    void savesTheConversationHoldingTheChat();
    void printsAConversationAsListedWithoutItsQuietChat_data();
    void printsAConversationAsListedWithoutItsQuietChat();
    void savesAConversationAsListedWithoutItsQuietChat();
};

void TestChatIds::init()
{
    // Deletes the whole home folder, so the test must run with a HOME of its own.
    QVERIFY(QDir::home().removeRecursively());
    // Downloads is made again because the save tests expect their file there.
    QVERIFY(QDir().mkpath(QDir::home().filePath(u"Downloads"_s)));
}

void TestChatIds::cleanup()
{
    // Runs after each row too, so a refused id must also leave no snapshot behind.
    QCOMPARE(snapshotFolders(), QStringList());
}

// The id is written with the ROWIDs the history was given: "%1" the first chat with Ann, "%2" the
// one over SMS, "%3" the group.
void TestChatIds::printsTheConversationHoldingTheChat_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("first chat of a merged conversation") << u"chat:%1"_s << 0 << annTranscript;
    QTest::newRow("second chat of a merged conversation") << u"chat:%2"_s << 0 << annTranscript;
    QTest::newRow("group") << u"chat:%3"_s << 0
                           << QByteArray("Quillo Export \xc2\xb7 iMessage \xc2\xb7 Family\n"
                                         "[08/03/2023, 20:28:20] bob@example.com: dinner?\n");
    QTest::newRow("no such chat") << u"chat:1000000"_s << 4 << QByteArray();
    // With a first chat of ROWID 1 this becomes chat:-1. The digits are those of an existing chat,
    // so a parser that dropped the sign would wrongly succeed; the rows with a trailing x and a
    // leading space work the same way.
    QTest::newRow("negative ROWID") << u"chat:-%1"_s << 4 << QByteArray();
    QTest::newRow("not a number") << u"chat:%1x"_s << 4 << QByteArray();
    QTest::newRow("sign only") << u"chat:-"_s << 4 << QByteArray();
    QTest::newRow("beyond 64 bits") << u"chat:99999999999999999999"_s << 4 << QByteArray();
    QTest::newRow("no number") << u"chat:"_s << 4 << QByteArray();
    QTest::newRow("space before the number") << u"chat: %1"_s << 4 << QByteArray();
}

void TestChatIds::printsTheConversationHoldingTheChat()
{
    QFETCH(QString, id);
    QFETCH(int, code);
    QFETCH(QByteArray, out);

    const Chats chats = writeHistory();
    // Replacing markers leaves ids without one, such as chat:1000000, as they are.
    const QString given = QString(id)
                              .replace(u"%1"_s, QString::number(chats.annByIMessage))
                              .replace(u"%2"_s, QString::number(chats.annBySms))
                              .replace(u"%3"_s, QString::number(chats.group));
    const CliRun run = runCli({ u"print"_s, given });
    QCOMPARE(run.code, code);
    QCOMPARE(run.out, out);
    // The message must quote the id exactly as given, stray characters included.
    if (code == 4) {
        QCOMPARE(run.err, "quillo-export-cli: no conversation has the id '" + given.toUtf8() + "'.\n");
    }
}

void TestChatIds::savesTheConversationHoldingTheChat()
{
    const Chats chats = writeHistory();
    // Saving by the second chat must still give both chats' messages, under the title of the
    // conversation.
    const CliRun run = runCli({ u"save"_s, u"chat:%1"_s.arg(chats.annBySms) });
    const QString path = QDir::home().filePath(u"Downloads/Quillo - +33612345678.txt"_s);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, "Saved 2 messages to " + path.toUtf8() + '\n');
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), annTranscript);
}

void TestChatIds::printsAConversationAsListedWithoutItsQuietChat_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("by its id") << u"p:+33612345678"_s << 0 << annTranscript;
    QTest::newRow("by a chat of messages") << u"chat:%2"_s << 0 << annTranscript;
    // A chat left out of the listing is refused like an unknown one, although its row exists in
    // the history.
    QTest::newRow("by the quiet chat") << u"chat:%1"_s << 4 << QByteArray();
}

void TestChatIds::printsAConversationAsListedWithoutItsQuietChat()
{
    QFETCH(QString, id);
    QFETCH(int, code);
    QFETCH(QByteArray, out);

    const QuietChat chats = writeHistoryWithAQuietChat();
    const QString given
        = QString(id).replace(u"%1"_s, QString::number(chats.quiet)).replace(u"%2"_s, QString::number(chats.talk));
    const CliRun run = runCli({ u"print"_s, given });
    QCOMPARE(run.code, code);
    QCOMPARE(run.out, out);
}

void TestChatIds::savesAConversationAsListedWithoutItsQuietChat()
{
    writeHistoryWithAQuietChat();
    const CliRun run = runCli({ u"save"_s, u"p:+33612345678"_s });
    const QString path = QDir::home().filePath(u"Downloads/Quillo - +33612345678.txt"_s);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, "Saved 2 messages to " + path.toUtf8() + '\n');
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), annTranscript);
}

QTEST_GUILESS_MAIN(TestChatIds)
#include "TestChatIds.moc"
