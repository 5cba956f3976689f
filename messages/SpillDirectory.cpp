#include "messages/SpillDirectory.h"

#include <mutex>

#include <QFile>

#include <sqlite3.h>

#include "messages/SnapshotDirectory.h"

namespace quillo {

namespace {

// Destroyed when the process exits, which removes the directory.
struct Spill
{
    std::mutex lock;
    SnapshotDirectory directory;  // guarded by lock
};

Spill& spill()
{
    static Spill instance;
    return instance;
}

}  // namespace

std::error_code useSpillDirectory(const QString& parent)
{
    Spill& s = spill();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (!s.directory.path().isEmpty()) {
        return {};
    }
    std::variant<SnapshotDirectory, std::error_code> made = SnapshotDirectory::make(parent);
    if (const std::error_code* error = std::get_if<std::error_code>(&made)) {
        return *error;
    }
    s.directory = std::move(std::get<SnapshotDirectory>(made));
    // Read by SQLite whenever it makes a temporary file; set once, before any connection of ours
    // exists, and kept (with its string) for the life of the process.
    sqlite3_temp_directory = sqlite3_mprintf("%s", QFile::encodeName(s.directory.path()).constData());
    return {};
}

QString spillDirectory()
{
    Spill& s = spill();
    const std::lock_guard<std::mutex> guard(s.lock);
    return s.directory.path();
}

}  // namespace quillo
