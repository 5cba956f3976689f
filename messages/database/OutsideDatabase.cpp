/*
 * Opens a SQLite connection, applies the limits for a file from outside and refuses the connection
 * if one does not take hold. While a statement runs, SQLite calls shouldStop at intervals to look
 * at the interrupter and the deadline. onlyTables is meant to be asked before the caller's own
 * statements run.
 */
#include "messages/database/OutsideDatabase.h"

#include <QByteArrayView>

#include <sqlite3.h>

#include <utility>

namespace quillo::database {

namespace {

// SQLite asks every this many virtual-machine steps whether to stop. With values bounded, a
// hundred steps take well under a second, so a deadline holds within that; without a deadline
// only an interruption is looked for.
constexpr int stepsBetweenDeadlineChecks = 100;
constexpr int stepsBetweenChecks = 1000;

// A nonzero result makes SQLite end the running statement with SQLITE_INTERRUPT.
int shouldStop(void* context)
{
    const auto& bounds = *static_cast<const Bounds*>(context);
    if (bounds.interrupter != nullptr && bounds.interrupter->interrupted()) {
        return 1;
    }
    return bounds.deadline && std::chrono::steady_clock::now() > *bounds.deadline ? 1 : 0;
}

// Each setting is read back, since SQLite silently lowers a limit above its built-in maximum;
// passing -1 reads the limit without changing it.
bool distrust(sqlite3* db, int longestValue)
{
    int trusted = 1;
    int defensive = 0;
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, longestValue);
    return sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) == SQLITE_OK && trusted == 0
        && sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) == SQLITE_OK && defensive == 1
        && sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1) == longestValue;
}

}  // namespace

OutsideDatabase::OutsideDatabase(const QByteArray& path, int flags, Bounds bounds)
    : m_bounds(std::move(bounds))
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, flags, nullptr) != SQLITE_OK || !distrust(db, m_bounds.longestValue)) {
        // A failed open usually still hands back a connection that must be closed; closing null
        // does nothing.
        sqlite3_close(db);
        return;
    }
    m_db = db;
    // SQLite keeps this pointer to m_bounds, which stays valid because the object cannot be copied
    // or moved and closes the connection before its members go.
    sqlite3_progress_handler(
        m_db, m_bounds.deadline ? stepsBetweenDeadlineChecks : stepsBetweenChecks, shouldStop, &m_bounds);
    if (m_bounds.interrupter != nullptr) {
        m_bounds.interrupter->watch(m_db);
    }
}

OutsideDatabase::~OutsideDatabase()
{
    if (m_db != nullptr && m_bounds.interrupter != nullptr) {
        m_bounds.interrupter->forget(m_db);
    }
    sqlite3_close(m_db);
}

bool OutsideDatabase::onlyTables(std::span<const char* const> names) const
{
    sqlite3_stmt* kinds = nullptr;
    if (m_db == nullptr
        || sqlite3_prepare_v2(m_db, "SELECT type FROM pragma_table_list(?1) WHERE schema = 'main'", -1, &kinds, nullptr)
            != SQLITE_OK) {
        sqlite3_finalize(kinds);
        return false;
    }
    bool tables = true;
    for (const char* name : names) {
        sqlite3_bind_text(kinds, 1, name, -1, SQLITE_STATIC);
        // Starts as SQLITE_ROW so that once a name has failed, the skipped loop cannot look
        // finished.
        int step = SQLITE_ROW;
        while (tables && (step = sqlite3_step(kinds)) == SQLITE_ROW) {
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(kinds, 0));
            tables = type != nullptr && QByteArrayView(type) == "table";
        }
        // A missing table gives no rows and SQLITE_DONE at once, so it passes; a view fails on its
        // type, and an error or interruption fails because the step is not SQLITE_DONE.
        tables = tables && step == SQLITE_DONE;
        sqlite3_reset(kinds);
    }
    sqlite3_finalize(kinds);
    return tables;
}

}  // namespace quillo::database
