#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quillo::testing {

// Runs `check` in a child process in which `folder` (an existing, empty folder) is a file system
// of 64 KiB of its own: a tmpfs mounted in a mount namespace of the child's, which the rest of the
// system never sees. Answers the check's result, or nothing when the child may not mount one (that
// needs root, which CI has).
std::optional<bool> onSmallFileSystem(const QString& folder, const std::function<bool()>& check);

}  // namespace quillo::testing
