#pragma once

#include <QString>
#include <QStringList>

namespace quillo::testing {

// Runs statements on a database file outside the store, for fixtures that need a broken schema.
// Answers false when any statement fails.
bool execute(const QString& database, const QString& sql);

// Every row of a query on a database file, opened read-only: its columns as text, joined by '|'.
QStringList rows(const QString& database, const char* sql);

// Every row of every table of a database file but the planner's statistics, as text: each table's
// name, then its rows in sorted order; tables by name.
QStringList contents(const QString& database);

}  // namespace quillo::testing
