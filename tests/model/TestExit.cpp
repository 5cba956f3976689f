#include <csignal>

#include <QDir>
#include <QProcess>
#include <QTest>

#include "tests/support/SnapshotFolders.h"
#include "tools/HistoryWriter.h"

using namespace Qt::StringLiterals;
using quillo::testing::snapshotFolders;
using quillo::tools::HistoryWriter;

namespace {

// The final wait's 10 seconds and a slow machine; only a process that never ends comes near it.
constexpr int hangMs = 60000;

}  // namespace

// Runs quillo-stuck-exit, whose background task holds a snapshot and never ends until its standard
// input closes, which the test never does while the process runs.
class TestExit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void secondSignalEndsAtOnce_data();
    void secondSignalEndsAtOnce();
    void signalAfterTheLoopEndedEndsAtOnce_data();
    void signalAfterTheLoopEndedEndsAtOnce();
    void finalWaitEndsAtItsDeadline();

private:
    void startStuck(const QString& mode);
    void waitForLine(const QByteArray& line);
    void send(int signal);

    QProcess m_process;
};

void TestExit::init()
{
    QVERIFY(QDir::home().removeRecursively());
    {
        HistoryWriter history(QDir::homePath());
        const qint64 ann = history.addHandle(u"+33612345678"_s);
        history.addMessage({ .chat = history.addChat({ ann }), .handle = ann, .date = 700000000, .text = u"hi"_s });
    }
    QCOMPARE(snapshotFolders(), QStringList());
}

// A process that had to be killed leaves its snapshot; the next case must not count it.
void TestExit::cleanup()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        m_process.kill();
        m_process.waitForFinished();
    }
    for (const QString& folder : snapshotFolders()) {
        QDir(QDir::temp().filePath(folder)).removeRecursively();
    }
}

void TestExit::startStuck(const QString& mode)
{
    m_process.start(QStringLiteral(STUCK_EXIT), { mode });
    QVERIFY(m_process.waitForStarted());
    waitForLine("ready\n");
    // Its snapshot, and the folder of its SQLite temporary files.
    QCOMPARE(snapshotFolders().size(), 2);
}

void TestExit::waitForLine(const QByteArray& line)
{
    QTRY_VERIFY_WITH_TIMEOUT(m_process.canReadLine() || m_process.state() == QProcess::NotRunning, hangMs);
    QCOMPARE(m_process.readLine(), line);
}

void TestExit::send(int signal)
{
    QCOMPARE(::kill(static_cast<pid_t>(m_process.processId()), signal), 0);
}

void TestExit::secondSignalEndsAtOnce_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("Ctrl-C twice") << SIGINT << SIGINT;
    QTest::newRow("SIGTERM, then Ctrl-C") << SIGTERM << SIGINT;
    QTest::newRow("Ctrl-C, then SIGTERM") << SIGINT << SIGTERM;
    QTest::newRow("SIGHUP, then SIGHUP") << SIGHUP << SIGHUP;
}

// The first signal ends the event loop; the second comes while the process waits for the task.
void TestExit::secondSignalEndsAtOnce()
{
    QFETCH(int, first);
    QFETCH(int, second);

    startStuck(u"wait"_s);
    send(first);
    waitForLine("exiting\n");
    send(second);
    QVERIFY(m_process.waitForFinished(hangMs));
    QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process.exitCode(), 128 + second);
    QCOMPARE(snapshotFolders(), QStringList());
}

void TestExit::signalAfterTheLoopEndedEndsAtOnce_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// As when the window has closed and the process, with no window left, still waits.
void TestExit::signalAfterTheLoopEndedEndsAtOnce()
{
    QFETCH(int, signal);

    startStuck(u"quit"_s);
    waitForLine("exiting\n");
    send(signal);
    QVERIFY(m_process.waitForFinished(hangMs));
    QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process.exitCode(), 128 + signal);
    QCOMPARE(snapshotFolders(), QStringList());
}

// Nobody signals: the wait gives up on its own, with the status the loop ended with.
void TestExit::finalWaitEndsAtItsDeadline()
{
    startStuck(u"quit"_s);
    waitForLine("exiting\n");
    QVERIFY(m_process.waitForFinished(hangMs));
    QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process.exitCode(), 3);
    QCOMPARE(snapshotFolders(), QStringList());
}

QTEST_GUILESS_MAIN(TestExit)
#include "TestExit.moc"
