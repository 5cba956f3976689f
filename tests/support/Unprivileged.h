#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quillo::testing {

// File permissions do not bind root, and CI runs as root. Runs `check` in a child process as the
// unprivileged user 65534 when the tests run as root, or directly otherwise, and answers its
// result. The child reaches its files through their folders, so the folders above each path in
// `reach` are made traversable (never listable) by others first, up to the tree tests/run-isolated
// made for the test in the temporary folder and no further: nothing outside that tree changes.
// A path outside it fails the check. The temporary folder above the tree must let others pass
// (/tmp does).
bool asUnprivilegedUser(const QStringList& reach, const std::function<bool()>& check);

// Hands a file or folder over to the user that asUnprivilegedUser runs as (a no-op unless root).
void giveToUnprivilegedUser(const QString& path);

}  // namespace quillo::testing
