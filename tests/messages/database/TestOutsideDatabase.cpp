/*
 * Tests that an OutsideDatabase ends a statement that would run for ever, either through an
 * Interrupter or at a deadline. One small history is written before the first test; each test
 * opens it read-only with its own Bounds and steps the endless query. SQLITE_INTERRUPT is the
 * expected result, and a bound that failed to work would hang the test instead of failing a
 * comparison.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "messages/database/OutsideDatabase.h"
#include "tools/HistoryWriter.h"

using namespace Qt::StringLiterals;
using quillo::database::Bounds;
using quillo::database::Interrupter;
using quillo::database::OutsideDatabase;

namespace {

// Counts for ever: only a bound or an interruption ends it.
constexpr const char* endless
    = "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r";

QByteArray historyPath()
{
    return QFile::encodeName(QDir::home().filePath(u"Library/Messages/chat.db"_s));
}

// If preparing fails, statement stays null and the step returns SQLITE_MISUSE, so such a failure
// cannot pass for an interruption.
int stepOnce(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    const int result = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return result;
}

}  // namespace

class TestOutsideDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void interruptionStopsTheRunningStatementAndTheLaterOnes();
    void interruptAllReachesEveryInterrupter();
    void deadlineStopsAStatement();
};

void TestOutsideDatabase::initTestCase()
{
    // Deletes the whole home directory, so the test must run with a HOME of its own.
    QVERIFY(QDir::home().removeRecursively());
    quillo::tools::HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    history.addMessage({ .chat = history.addChat({ ann }), .handle = ann, .date = 700000000, .text = u"hi"_s });
}

// Interrupted from another thread while it runs; a statement started afterwards fails too.
void TestOutsideDatabase::interruptionStopsTheRunningStatementAndTheLaterOnes()
{
    const auto interrupter = std::make_shared<Interrupter>();
    const OutsideDatabase db(historyPath(), SQLITE_OPEN_READONLY, Bounds { .interrupter = interrupter });
    QVERIFY(db.connection() != nullptr);
    std::atomic<int> result = SQLITE_OK;
    std::thread running([&] { result = stepOnce(db.connection(), endless); });
    // Gives the thread time to get into the statement. A late start does no harm: the interruption
    // lasts, as the second stepOnce() shows.
    QTest::qWait(100);
    interrupter->interrupt();
    running.join();
    QCOMPARE(result.load(), SQLITE_INTERRUPT);
    QCOMPARE(stepOnce(db.connection(), endless), SQLITE_INTERRUPT);
    QVERIFY(interrupter->interrupted());
}

void TestOutsideDatabase::interruptAllReachesEveryInterrupter()
{
    const auto first = std::make_shared<Interrupter>();
    const auto second = std::make_shared<Interrupter>();
    const OutsideDatabase db(historyPath(), SQLITE_OPEN_READONLY, Bounds { .interrupter = second });
    Interrupter::interruptAll();
    // No database was opened with first, so being reached does not depend on having a connection.
    QVERIFY(first->interrupted());
    QCOMPARE(stepOnce(db.connection(), endless), SQLITE_INTERRUPT);
}

void TestOutsideDatabase::deadlineStopsAStatement()
{
    // The deadline is a point in time, not a duration per statement: opening the database already
    // uses up part of the 200 ms.
    const OutsideDatabase db(historyPath(), SQLITE_OPEN_READONLY,
        Bounds { .deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200) });
    QCOMPARE(stepOnce(db.connection(), endless), SQLITE_INTERRUPT);
}

QTEST_GUILESS_MAIN(TestOutsideDatabase)
#include "TestOutsideDatabase.moc"
