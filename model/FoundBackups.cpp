#include "model/FoundBackups.h"

#include <algorithm>

#include "messages/BackupSource.h"

namespace quillo {

FoundBackups findBackupsIn(const QString& folder)
{
    FoundBackups found;
    for (backup::Found& each : backup::scanBackups(folder)) {
        if (auto* info = std::get_if<backup::Info>(&each.result)) {
            found.readable.append(std::move(*info));
        } else {
            found.unreadable.append({ each.path, backupFailureReason(std::get<backup::Failure>(each.result)) });
        }
    }
    // Newest first, as the command's list of backups.
    std::stable_sort(found.readable.begin(), found.readable.end(),
        [](const backup::Info& a, const backup::Info& b) { return a.date > b.date; });
    return found;
}

}  // namespace quillo
