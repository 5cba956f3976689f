#pragma once

#include <QString>

#include <system_error>

namespace quillo {

// SQLite writes what a statement cannot sort in memory (the export's rows, message texts included)
// into temporary files, opened 0600 and unlinked at once, in one directory for the whole process.
// Keeping them in memory would cost the whole sort (about 90 MB for a conversation of 250,000
// messages), so the process gets a private directory of its own for them instead: a snapshot
// directory in `parent` (mode 0700, locked, swept like one when the process dies), made on the
// first call and removed when the process exits. Called before every opening of a connection of
// the store, so the first call comes before the first connection; a failed call makes nothing and
// answers the file system's error, and the next call tries again. Any thread.
std::error_code useSpillDirectory(const QString& parent);

// The process's directory for SQLite's temporary files; empty until useSpillDirectory made it.
QString spillDirectory();

}  // namespace quillo
