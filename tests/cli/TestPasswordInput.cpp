#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/cli/BackupRuns.h"
#include "tests/support/SampleBackups.h"
#include "tests/support/SnapshotFolders.h"
#include "tools/SampleBackup.h"

using namespace Qt::StringLiterals;
using quillo::testing::backupFolder;
using quillo::testing::backupPassword;
using quillo::testing::backupRoot;
using quillo::testing::downloads;
using quillo::testing::entries;
using quillo::testing::liveHistory;
using quillo::testing::Outcome;
using quillo::testing::runCli;
using quillo::testing::snapshotFolders;
using quillo::testing::timeout;
using quillo::testing::writeBackupOf;
using quillo::testing::writeHistory;

namespace {

// One run of the command on a terminal of its own, its standard output apart.
struct TerminalRun
{
    int code = -1;  // the exit status, or 128 plus the signal that ended it
    QByteArray screen;  // what the command wrote on the terminal
    QByteArray out;  // its standard output
    bool silentWhileAsked = false;  // echo was off while the password was asked for
    bool echoAfter = false;  // echo was back on once the command had ended
};

// Reads `fd` into `into` until `until` appears in it, or the end, or the timeout.
void readUntil(int fd, QByteArray& into, const QByteArray& until)
{
    while (until.isEmpty() || !into.contains(until)) {
        pollfd ready { fd, POLLIN, 0 };
        if (::poll(&ready, 1, timeout) <= 0) {
            return;
        }
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        into.append(buffer, n);
    }
}

// Runs the command on a new terminal, answers its password prompt with `typed`, and reads the rest.
TerminalRun runOnTerminal(const QStringList& arguments, const QByteArray& typed)
{
    std::vector<QByteArray> words { QByteArrayLiteral(CLI_PATH) };
    for (const QString& argument : arguments) {
        words.push_back(argument.toUtf8());
    }
    std::vector<QByteArray> settings { "LANGUAGE=en", "LC_ALL=C.UTF-8", "TZ=UTC" };
    for (const char* name : { "HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "PATH" }) {
        settings.push_back(QByteArray(name) + '=' + qgetenv(name));
    }
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    for (QByteArray& setting : settings) {
        envp.push_back(setting.data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int output[2] = { -1, -1 };
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return {};
    }
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    TerminalRun run;
    readUntil(terminal, run.screen, QByteArrayLiteral("Enter its password. "));
    termios mode {};
    run.silentWhileAsked = ::tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO) == 0;
    [[maybe_unused]] const ssize_t written = ::write(terminal, typed.constData(), static_cast<size_t>(typed.size()));
    readUntil(output[0], run.out, {});
    int status = 0;
    // Its output ends as it exits; one that stays past that and a grace period is hung.
    pid_t reaped = 0;
    for (int wait = 0; wait < 500 && (reaped = ::waitpid(child, &status, WNOHANG)) == 0; ++wait) {
        QTest::qSleep(10);
    }
    if (reaped != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.echoAfter = ::tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    ::close(terminal);
    ::close(output[0]);
    return run;
}

// The exit code of the command once `signal` came a second after it started, with `input` on its
// standard input, which stays open; -1 when it crashed or hung.
int signalledRun(const QStringList& arguments, const QByteArray& input, int signal)
{
    QProcess process;
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QStringLiteral(CLI_PATH), arguments);
    process.write(input);
    if (!process.waitForStarted() || process.waitForFinished(1000)) {
        return -1;
    }
    ::kill(static_cast<pid_t>(process.processId()), signal);
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace

class TestPasswordInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void readsThePasswordLine_data();
    void readsThePasswordLine();
    void leavesStandardInputAloneForAPlainBackup();
    void asksOnTheTerminalWithoutEcho_data();
    void asksOnTheTerminalWithoutEcho();
    void signalEndsTheWaitForTheLine_data();
    void signalEndsTheWaitForTheLine();
    void signalInterruptsTheKeyDerivation();
};

void TestPasswordInput::initTestCase()
{
    QVERIFY2(QFileInfo(QStringLiteral(CLI_PATH)).isExecutable(), CLI_PATH);
}

void TestPasswordInput::init()
{
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(downloads()));
    writeHistory();
}

void TestPasswordInput::cleanup()
{
    QCOMPARE(snapshotFolders(), QStringList());
}

void TestPasswordInput::readsThePasswordLine_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");

    QTest::newRow("line feed") << backupPassword + '\n' << 0;
    QTest::newRow("carriage return and line feed") << backupPassword + "\r\n" << 0;
    QTest::newRow("no line end") << backupPassword << 0;
    QTest::newRow("more lines after it") << backupPassword + "\nsecond line\n" << 0;
    QTest::newRow("a space after it") << backupPassword + " \n" << 5;
    QTest::newRow("a space before it") << ' ' + backupPassword + '\n' << 5;
    QTest::newRow("a carriage return alone") << backupPassword + '\r' << 5;
    QTest::newRow("two carriage returns") << backupPassword + "\r\r\n" << 5;
    QTest::newRow("an empty line") << QByteArray("\n") << 5;
    QTest::newRow("nothing") << QByteArray() << 5;
}

void TestPasswordInput::readsThePasswordLine()
{
    QFETCH(QByteArray, input);
    QFETCH(int, code);

    writeBackupOf(liveHistory(), backupFolder(), backupPassword);
    const Outcome outcome = runCli({ u"list"_s, u"--backup"_s, backupFolder(), u"--password-stdin"_s }, input);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.out.isEmpty(), code != 0);
    QVERIFY(!outcome.out.contains(backupPassword) && !outcome.err.toUtf8().contains(backupPassword));
    if (code != 0) {
        QVERIFY2(outcome.err.contains(u"password"_s), qUtf8Printable(outcome.err));
    }
}

void TestPasswordInput::leavesStandardInputAloneForAPlainBackup()
{
    // A read of standard input, which stays open, would hang until the timeout.
    writeBackupOf(liveHistory(), backupFolder());
    const Outcome outcome = runCli({ u"list"_s, u"--password-stdin"_s, u"--backup"_s, backupFolder() }, {}, true);
    QCOMPARE(outcome.code, 0);
    QVERIFY(outcome.out.contains("Family"));
}

void TestPasswordInput::asksOnTheTerminalWithoutEcho_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("the password") << backupPassword + '\n' << 0 << QByteArray("Family");
    QTest::newRow("a wrong password") << QByteArray("wrong\n") << 5 << QByteArray();
    QTest::newRow("Ctrl-C") << QByteArray("pass\x03") << 128 + SIGINT << QByteArray();
    QTest::newRow("the end of input") << QByteArray("\x04") << 5 << QByteArray();
}

void TestPasswordInput::asksOnTheTerminalWithoutEcho()
{
    QFETCH(QByteArray, typed);
    QFETCH(int, code);
    QFETCH(QByteArray, out);

    writeBackupOf(liveHistory(), backupFolder(), backupPassword);
    const TerminalRun run = runOnTerminal({ u"list"_s, u"--backup"_s, backupFolder() }, typed);
    QVERIFY2(run.screen.contains("This backup is encrypted. Enter its password. "), run.screen.constData());
    QVERIFY(run.silentWhileAsked);
    QVERIFY(run.echoAfter);
    QCOMPARE(run.code, code);
    QVERIFY(!run.screen.contains(backupPassword) && !run.out.contains(backupPassword));
    QVERIFY(!run.out.contains("password"));  // the prompt is never on standard output
    QCOMPARE(run.out.isEmpty(), out.isEmpty());
    QVERIFY(run.out.contains(out));
}

void TestPasswordInput::signalEndsTheWaitForTheLine_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// Standard input stays open without a line: the signal ends the wait, and the process, at once.
void TestPasswordInput::signalEndsTheWaitForTheLine()
{
    QFETCH(int, signal);
    writeBackupOf(liveHistory(), backupFolder(), backupPassword);
    QCOMPARE(
        signalledRun({ u"list"_s, u"--backup"_s, backupFolder(), u"--password-stdin"_s }, {}, signal), 128 + signal);
}

// The phone's ten million iterations take seconds: the load is left, not waited for.
void TestPasswordInput::signalInterruptsTheKeyDerivation()
{
    quillo::tools::writeSampleBackup(
        backupFolder(), 10, { .password = backupPassword, .iterations = 10, .doubleIterations = 10'000'000 });
    QCOMPARE(signalledRun(
                 { u"list"_s, u"--backup"_s, backupFolder(), u"--password-stdin"_s }, backupPassword + '\n', SIGTERM),
        128 + SIGTERM);
}

QTEST_GUILESS_MAIN(TestPasswordInput)
#include "TestPasswordInput.moc"
