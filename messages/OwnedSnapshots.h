#pragma once

#include <QString>

#include <functional>
#include <system_error>

// The snapshot directories this process has made and not yet removed, so that a process that has
// to end at once (a second Ctrl-C, a shutdown that does not wait) still removes every copy of the
// user's messages it made. Safe to use from any thread.
namespace quillo::ownedSnapshots {

// Makes the directory `path` with `make` and, when it succeeds, records it as this process's.
std::error_code create(const QString& path, const std::function<std::error_code(const QString&)>& make);

// Removes the directory `path` with `remove` and forgets it.
void remove(const QString& path, const std::function<void(const QString&)>& remove);

// Removes every recorded directory with `remove`. Afterwards none can be made or removed: a caller
// of create() or remove() waits for ever, so this is for a process about to end.
void removeAllForGood(const std::function<void(const QString&)>& remove);

}  // namespace quillo::ownedSnapshots
