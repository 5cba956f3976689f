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

// The tree that tests/run-isolated made for this test in the temporary folder, holding its home
// and its own temporary folder: the one tree whose modes a test may change.
QString privateTree()
{
    const QString home = QFile::decodeName(qgetenv("QUILLO_PRIVATE_HOME"));
    return home.isEmpty() ? QString() : QFileInfo(QFileInfo(home).absolutePath()).canonicalFilePath();
}

// Makes the folders above `path`, up to and including the private tree, traversable by others;
// false, changing nothing, when `path` lies outside that tree.
bool makeTraversable(const QString& path, const QString& tree)
{
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (tree.isEmpty() || (folder != tree && !folder.startsWith(tree + u'/'))) {
        return false;
    }
    for (QString at = folder; at.size() >= tree.size(); at = QFileInfo(at).path()) {
        struct stat info
        {
        };
        const QByteArray name = QFile::encodeName(at);
        if (::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            ::chmod(name.constData(), (info.st_mode & 07777) | S_IXOTH);
        }
    }
    return true;
}

}  // namespace

bool asUnprivilegedUser(const QStringList& reach, const std::function<bool()>& check)
{
    if (::geteuid() != 0) {
        return check();
    }
    const QString tree = privateTree();
    for (const QString& path : reach) {
        if (!makeTraversable(path, tree)) {
            return false;
        }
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
