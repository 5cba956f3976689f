#pragma once

namespace quillo::cli {

// Writes the readable iPhone backups in ~/Library/Application Support/MobileSync/Backup, where
// Finder, iTunes and idevicebackup2 put them, newest first, as a table or as JSON; answers the
// exit code. No backups, or no such folder, is an empty list.
int listBackups(bool asJson);

}  // namespace quillo::cli
