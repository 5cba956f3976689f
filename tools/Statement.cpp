/*
 * Turns failed SQLite calls into std::runtime_error carrying the database's own message, both for
 * one-off scripts and for a statement prepared once and run row after row. The header's run()
 * binds its values from index 1 up and then calls step(), which leaves the statement reset and
 * unbound for the next row. The connection is borrowed: it is not closed here and must outlive the
 * statement.
 */
#include "tools/Statement.h"

#include <stdexcept>
#include <string>

#include <sqlite3.h>

namespace quillo::tools {

namespace {

[[noreturn]] void fail(sqlite3* db, const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

void execute(sqlite3* db, const char* sql, const char* what)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(db, what);
    }
}

Statement::Statement(sqlite3* db, const char* sql)
    : m_db(db)
{
    // A throw here skips the destructor, but a failed prepare leaves m_statement null, so nothing
    // leaks.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) != SQLITE_OK) {
        fail(db, "cannot prepare a statement");
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_statement, index, value));
}

void Statement::bind(int index, int value)
{
    check(sqlite3_bind_int(m_statement, index, value));
}

void Statement::bind(int index, bool value)
{
    check(sqlite3_bind_int(m_statement, index, value ? 1 : 0));
}

void Statement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes: `utf8` is gone before step() runs.
    check(sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

void Statement::bind(int index, const QByteArray& value)
{
    check(sqlite3_bind_blob(m_statement, index, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

void Statement::bind(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(m_statement, index));
}

void Statement::check(int rc)
{
    if (rc != SQLITE_OK) {
        fail(m_db, "cannot bind a value");
    }
}

void Statement::step()
{
    const int rc = sqlite3_step(m_statement);
    // Copied first, since the calls below can replace the connection's error text.
    const std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(m_db);
    // Without the reset, the next bind would be refused as misuse.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    // SQLITE_ROW ends here too, so only statements that return no rows fit.
    if (rc != SQLITE_DONE) {
        throw std::runtime_error("cannot write a row: " + message);
    }
}

}  // namespace quillo::tools
