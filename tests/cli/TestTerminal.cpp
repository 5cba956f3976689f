/*
 * Runs the command on a history full of control characters and checks the exact bytes that reach
 * its output and its errors. Each test writes that history into the home folder, runs the command
 * with the streams its data row names on a terminal, and compares the exit code and the text.
 * Transcripts and complaints stay raw in a pipe and get visible escapes on a terminal, while the
 * list puts spaces for controls in both cases.
 */
#include <QDir>
#include <QTest>

#include "tests/cli/CliProcess.h"
#include "tests/support/SnapshotFolders.h"
#include "tools/HistoryWriter.h"

using namespace Qt::StringLiterals;
using quillo::testing::CliRun;
using quillo::testing::runCli;
using quillo::testing::snapshotFolders;
using quillo::testing::Terminal;
using quillo::tools::HistoryWriter;

namespace {

// A group whose name sets the terminal's title, and a message that turns its text red and, with
// the one-byte CSI of C1, clears the screen.
const QString hostileTitle = u"\x1b]0;owned\x07Team\x7f\u202E"_s;
// The tab and U+202E matter too: the latter turns the direction of what follows, so that "txt.exe"
// reads as "exe.txt" on screen.
const QString hostileText = u"\x1b[31mred\x1b[0m\tand \u009b2J gone \u202Etxt.exe"_s;

qint64 writeHostileHistory()
{
    HistoryWriter history(QDir::homePath());
    const qint64 bob = history.addHandle(u"bob@example.com"_s);
    const qint64 carl = history.addHandle(u"carl@example.com"_s);
    const qint64 chat = history.addChat({ bob, carl }, hostileTitle);
    // 700000000 seconds after the start of 2001 is 2023-03-08 20:26:40 UTC, the stamp the expected
    // transcripts carry.
    history.addMessage({ .chat = chat, .handle = bob, .date = 700000000, .text = hostileText });
    return chat;
}

}  // namespace

class TestTerminal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void printsControlsEscapedOnlyToATerminal_data();
    void printsControlsEscapedOnlyToATerminal();
    void complainsWithControlsEscapedOnlyToATerminal_data();
    void complainsWithControlsEscapedOnlyToATerminal();
    void listShowsControlsAsSpaces_data();
    void listShowsControlsAsSpaces();
};

void TestTerminal::init()
{
    // This deletes the whole home folder, so HOME must name one that belongs to the test.
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::home().filePath(u"Downloads"_s)));
}

void TestTerminal::cleanup()
{
    QCOMPARE(snapshotFolders(), QStringList());
}

void TestTerminal::printsControlsEscapedOnlyToATerminal_data()
{
    QTest::addColumn<Terminal>("terminal");
    QTest::addColumn<QByteArray>("out");

    // The literal breaks before "2J" because a \x escape takes every hex digit that follows, and
    // \x9b2 would not fit a byte.
    const QByteArray raw = "Quillo Export \xc2\xb7 iMessage \xc2\xb7 \x1b]0;owned\x07Team\x7f\xe2\x80\xae\n"
                           "[08/03/2023, 20:26:40] bob@example.com: \x1b[31mred\x1b[0m\tand \xc2\x9b"
                           "2J gone \xe2\x80\xaetxt.exe\n";
    const QByteArray escaped = "Quillo Export \xc2\xb7 iMessage \xc2\xb7 \\x1b]0;owned\\x07Team\\x7f\\u202E\n"
                               "[08/03/2023, 20:26:40] bob@example.com: \\x1b[31mred\\x1b[0m\\x09and \\x9b"
                               "2J gone \\u202Etxt.exe\n";
    QTest::newRow("into a pipe") << Terminal::none << raw;
    QTest::newRow("to a terminal") << Terminal::output << escaped;
    // What counts is the stream being written: a terminal on the errors leaves the transcript raw.
    QTest::newRow("into a pipe, errors to a terminal") << Terminal::error << raw;
}

void TestTerminal::printsControlsEscapedOnlyToATerminal()
{
    QFETCH(Terminal, terminal);
    QFETCH(QByteArray, out);

    const qint64 chat = writeHostileHistory();
    const CliRun run = runCli({ u"print"_s, u"chat:%1"_s.arg(chat) }, terminal);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, out);
}

void TestTerminal::complainsWithControlsEscapedOnlyToATerminal_data()
{
    QTest::addColumn<Terminal>("terminal");
    QTest::addColumn<QByteArray>("err");

    QTest::newRow("into a pipe") << Terminal::none
                                 << QByteArray(
                                        "quillo-export-cli: no conversation has the id 'g:\x1b]2;x\x07\xc2\x9d'.\n");
    QTest::newRow("to a terminal") << Terminal::error
                                   << QByteArray(
                                          "quillo-export-cli: no conversation has the id 'g:\\x1b]2;x\\x07\\x9d'.\n");
    QTest::newRow("to a terminal, output too") << Terminal::both
                                               << QByteArray("quillo-export-cli: no conversation has the id "
                                                             "'g:\\x1b]2;x\\x07\\x9d'.\n");
}

void TestTerminal::complainsWithControlsEscapedOnlyToATerminal()
{
    QFETCH(Terminal, terminal);
    QFETCH(QByteArray, err);

    // With a history in place it is the unknown id that fails, hence code 4.
    writeHostileHistory();
    const CliRun run = runCli({ u"print"_s, u"g:\x1b]2;x\x07\u009d"_s }, terminal);
    QCOMPARE(run.code, 4);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, err);
}

void TestTerminal::listShowsControlsAsSpaces_data()
{
    QTest::addColumn<Terminal>("terminal");
    QTest::newRow("into a pipe") << Terminal::none;
    QTest::newRow("to a terminal") << Terminal::output;
}

// A table keeps each row on its line and its columns in their order, into a pipe as on a terminal.
void TestTerminal::listShowsControlsAsSpaces()
{
    QFETCH(Terminal, terminal);
    writeHostileHistory();
    const CliRun run = runCli({ u"list"_s }, terminal);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out.count('\n'), 1);
    // ESC, BEL, DEL and U+202E each become one space. The two that end the title and the two
    // between columns make the four before "Group".
    QCOMPARE(run.out, QByteArray(" ]0;owned Team    Group  1  Mar 8, 2023  g: ]0;owned Team  \n"));
}

QTEST_GUILESS_MAIN(TestTerminal)
#include "TestTerminal.moc"
