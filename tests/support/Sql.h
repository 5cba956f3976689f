#pragma once

#include <QString>

namespace quillo::testing {

// Runs statements on a database file outside the store, for fixtures that need a broken schema.
// Answers false when any statement fails.
bool execute(const QString& database, const QString& sql);

}  // namespace quillo::testing
