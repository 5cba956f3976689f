#pragma once

#include <QByteArray>

#include <chrono>
#include <memory>
#include <optional>
#include <span>

#include "messages/database/Interrupter.h"

struct sqlite3;

namespace quillo::database {

// The longest text or blob, in bytes, that a statement on an outside database may read or make;
// a longer one fails the statement (SQLITE_TOOBIG) as a damaged page does. A history's bodies and
// attachments' metadata stay far below 64 MiB; a manifest's records and an address book's names
// below 1 MiB.
inline constexpr int historyLongestValue = 64 * 1024 * 1024;
inline constexpr int smallLongestValue = 1024 * 1024;

struct Bounds
{
    int longestValue = smallLongestValue;
    // Past it every statement fails (interrupted); none for no time bound.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::shared_ptr<Interrupter> interrupter;  // may be null
};

// A connection to a private copy of a database that came from outside: a history, a backup's
// Manifest.db, an address book. Whoever made the file chose its schema, so the schema is trusted
// with nothing (SQLITE_DBCONFIG_TRUSTED_SCHEMA off: its views, triggers and generated columns call
// no function with side effects), the connection cannot write the schema or shadow tables
// (SQLITE_DBCONFIG_DEFENSIVE), every value is bounded, and statements end at the deadline or when
// interrupted, checked every few virtual-machine steps. Used by one thread at a time.
class OutsideDatabase
{
public:
    // `flags` is SQLITE_OPEN_READONLY or SQLITE_OPEN_READWRITE.
    OutsideDatabase(const QByteArray& path, int flags, Bounds bounds);
    ~OutsideDatabase();
    OutsideDatabase(const OutsideDatabase&) = delete;
    OutsideDatabase& operator=(const OutsideDatabase&) = delete;

    // Null when the file did not open with these settings.
    sqlite3* connection() const { return m_db; }

    // Whether each of `names` that the schema holds is an ordinary table, as the statements that
    // read them expect. A view or a virtual table in a table's place would run the file's own SQL
    // (an endless recursive query) or module; a schema that does not parse fails too. A table
    // that is missing is no reason to refuse: its statements then cannot be prepared.
    bool onlyTables(std::span<const char* const> names) const;

private:
    Bounds m_bounds;
    sqlite3* m_db = nullptr;
};

}  // namespace quillo::database
