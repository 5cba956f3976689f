/*
 * Runs a check in a forked child with a 64 KiB tmpfs mounted over the folder, and reads the result
 * from the child's exit code.
 */
#include "tests/support/FullFileSystem.h"

#include <QFile>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillo::testing {

namespace {

// Distinct from 0 and 1, which carry the check's own result.
constexpr int cannotMount = 2;

}  // namespace

std::optional<bool> onSmallFileSystem(const QString& folder, const std::function<bool()>& check)
{
    const QByteArray path = QFile::encodeName(folder);
    const pid_t child = ::fork();
    if (child == 0) {
        int code = cannotMount;
        // Private propagation keeps the tmpfs out of the parent's mount namespace.
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", path.constData(), "tmpfs", 0, "size=64k,mode=0700") == 0) {
            code = check() ? 0 : 1;
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return false;
    }
    if (WEXITSTATUS(status) == cannotMount) {
        return std::nullopt;
    }
    return WEXITSTATUS(status) == 0;
}

}  // namespace quillo::testing
