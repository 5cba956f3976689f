#pragma once

#include <QString>

namespace quillo::testing {

// Overwrites one leaf page in the middle of `table` in the database file at `database` with bytes
// that are no b-tree page, as a bad disk sector would, and answers its page number (0 when no
// page could be damaged). The page chosen is one that the write-ahead log beside the file holds
// no newer copy of, so SQLite reads the damage: every other page reads as before, and a statement
// that reaches a row on that page fails there with SQLITE_CORRUPT.
qint64 damageMiddlePage(const QString& database, const QString& table);

}  // namespace quillo::testing
