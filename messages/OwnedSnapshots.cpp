#include "messages/OwnedSnapshots.h"

#include <QStringList>

#include <mutex>

namespace quillo::ownedSnapshots {

namespace {

// Making and removing a directory happen under the lock, so that one that is being made is never
// missed by removeAllForGood(), nor removed twice.
struct Registry
{
    std::mutex lock;
    QStringList paths;
};

Registry& registry()
{
    // Never destroyed: the process may end through removeAllForGood() while other threads still
    // make or remove snapshots, or after static destruction has begun.
    static Registry* const owned = new Registry();
    return *owned;
}

}  // namespace

std::error_code create(const QString& path, const std::function<std::error_code(const QString&)>& make)
{
    Registry& owned = registry();
    const std::lock_guard guard(owned.lock);
    const std::error_code error = make(path);
    if (!error) {
        owned.paths.append(path);
    }
    return error;
}

void remove(const QString& path, const std::function<void(const QString&)>& remove)
{
    Registry& owned = registry();
    const std::lock_guard guard(owned.lock);
    remove(path);
    owned.paths.removeOne(path);
}

void removeAllForGood(const std::function<void(const QString&)>& remove)
{
    Registry& owned = registry();
    owned.lock.lock();  // never let go
    for (const QString& path : owned.paths) {
        remove(path);
    }
    owned.paths.clear();
}

}  // namespace quillo::ownedSnapshots
