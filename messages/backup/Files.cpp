#include "messages/backup/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace quillo::backup {

QString memberPath(const QString& backupFolder, const char* name)
{
    return backupFolder + u'/' + QLatin1String(name);
}

bool opensForReading(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat status = {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return regular;
}

std::variant<QByteArray, Failure> readSmallFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return Failure::notABackup;
    }
    // Opened without waiting, so that a FIFO put in its place between the test and the open does
    // not block the load; the descriptor's own type decides.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return Failure::noAccess;
    }
    struct stat status = {};
    QFile file;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure::notABackup;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return Failure::noAccess;
    }
    return bytes;
}

std::variant<Plist, Failure> readPlist(const QString& path)
{
    auto bytes = readSmallFile(path);
    if (const auto* failure = std::get_if<Failure>(&bytes)) {
        return *failure;
    }
    Plist root = parsePlist(std::get<QByteArray>(bytes));
    if (root == nullptr || plist_get_node_type(root.get()) != PLIST_DICT) {
        return Failure::notABackup;
    }
    return root;
}

}  // namespace quillo::backup
