/*
 * Sorts the results of a scan into readable backups and folders that failed, each of those with
 * its reason.
 */
#include "model/FoundBackups.h"

#include "messages/BackupSource.h"

namespace quillo {

FoundBackups findBackupsIn(const QString& folder)
{
    FoundBackups found;
    // Not const, so that a readable entry's info can be moved out of the scan's result.
    for (backup::Found& each : backup::scanBackups(folder)) {
        if (auto* info = std::get_if<backup::Info>(&each.result)) {
            found.readable.append(std::move(*info));
        } else {
            found.unreadable.append({ each.path, backupFailureReason(std::get<backup::Failure>(each.result)) });
        }
    }
    // Newest first, as the command's list of backups.
    backup::sortNewestFirst(found.readable);
    return found;
}

}  // namespace quillo
