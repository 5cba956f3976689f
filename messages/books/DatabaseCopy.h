#pragma once

#include <QString>

struct sqlite3;

namespace quillo {

// A private copy of one address-book database, with its write-ahead log and index when they are
// there, opened read-only. The copy goes into `folder`, which it creates with mode 0700 and
// removes, copy and all, when it goes (unless the copy was there already); the original is only
// ever opened for reading, never by SQLite. Used by one thread.
class DatabaseCopy
{
public:
    DatabaseCopy(const QString& original, const QString& folder);
    // Opens `privateCopy`, a copy made already inside a private snapshot directory, where it lies;
    // leaves it there when it goes.
    explicit DatabaseCopy(const QString& privateCopy);
    ~DatabaseCopy();
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;

    // The open copy, or null when it could not be made or opened.
    sqlite3* connection() const { return m_db; }

private:
    QString m_folder;
    sqlite3* m_db = nullptr;
};

}  // namespace quillo
