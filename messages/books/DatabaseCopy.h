#pragma once

#include <chrono>
#include <memory>

#include <QString>

#include "messages/database/OutsideDatabase.h"

struct sqlite3;

namespace quillo {

// A private copy of one address-book database, with its write-ahead log and index when they are
// there, opened read-only. The copy goes into `folder`, which it creates with mode 0700 and
// removes, copy and all, when it goes (unless the copy was there already); the original is only
// ever opened for reading, never by SQLite. Reading it is bounded as the desktop's book is: once
// `bound` has passed since it was made, every statement on it fails (interrupted), so that a huge
// or pathological database makes its book deliver nothing rather than hold the load; so do the
// load's `interrupter` and values longer than 1 MiB. The schema is distrusted
// (database::OutsideDatabase). Used by one thread.
class DatabaseCopy
{
public:
    static constexpr std::chrono::milliseconds defaultBound = std::chrono::seconds(10);

    DatabaseCopy(const QString& original, const QString& folder, std::shared_ptr<database::Interrupter> interrupter,
        std::chrono::milliseconds bound = defaultBound);
    // Opens `privateCopy`, a copy made already inside a private snapshot directory, where it lies;
    // leaves it there when it goes.
    DatabaseCopy(const QString& privateCopy, std::shared_ptr<database::Interrupter> interrupter,
        std::chrono::milliseconds bound = defaultBound);
    ~DatabaseCopy();
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;

    // The open copy, or null when it could not be made or opened.
    sqlite3* connection() const { return m_db ? m_db->connection() : nullptr; }

    // As database::OutsideDatabase::onlyTables; false without a copy.
    bool onlyTables(std::span<const char* const> names) const { return m_db && m_db->onlyTables(names); }

private:
    void open(const QString& path);

    database::Bounds m_bounds;
    QString m_folder;
    std::unique_ptr<database::OutsideDatabase> m_db;
};

}  // namespace quillo
