#include "tests/support/Unprivileged.h"

#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillo::testing {

namespace {

constexpr uid_t nobody = 65534;

void makeTraversable(const QString& path)
{
    for (QString folder = QFileInfo(path).absolutePath(); folder.size() > 1; folder = QFileInfo(folder).path()) {
        struct stat info
        {
        };
        const QByteArray name = QFile::encodeName(folder);
        if (::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            ::chmod(name.constData(), (info.st_mode & 07777) | S_IXOTH);
        }
    }
}

}  // namespace

bool asUnprivilegedUser(const QStringList& reach, const std::function<bool()>& check)
{
    if (::geteuid() != 0) {
        return check();
    }
    for (const QString& path : reach) {
        makeTraversable(path);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0
            && ::setresuid(nobody, nobody, nobody) == 0;
        ::_exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void giveToUnprivilegedUser(const QString& path)
{
    if (::geteuid() == 0) {
        ::chown(QFile::encodeName(path).constData(), nobody, nobody);
    }
}

}  // namespace quillo::testing
