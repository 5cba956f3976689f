/*
 * Opens a file inside a backup folder and ties its descriptor to one owner. The folder is opened
 * first as an anchor, the path is resolved beneath it, and fstat on the resulting descriptor
 * settles type and length before a Member takes it over. Until then each failing branch closes
 * what it opened. A descriptor of -1 means nothing is owned, which the moves and the destructor
 * rely on.
 */
#include "messages/backup/Member.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <utility>

namespace quillo::backup {

namespace {

Failure failureOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Failure::notABackup;
    case ELOOP:  // a symbolic link on the way
    case EXDEV:  // a way out of the folder
    case ENXIO:  // a socket, or a device with nothing behind it
        return Failure::damaged;
    default:
        return Failure::noAccess;
    }
}

// glibc 2.36 has no wrapper for openat2.
int openBeneath(int folder, const QByteArray& relative)
{
    // Zeroed because the kernel rejects a nonzero mode when no file is being created.
    open_how how = {};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const auto fd = static_cast<int>(::syscall(SYS_openat2, folder, relative.constData(), &how, sizeof how));
        if (fd >= 0 || errno != EINTR) {
            return fd;
        }
    }
}

}  // namespace

std::variant<Member, Failure> Member::open(const QString& backupFolder, const QString& relative)
{
    const int folder = ::open(QFile::encodeName(backupFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return failureOf(errno);
    }
    const int fd = openBeneath(folder, QFile::encodeName(relative));
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(folder);
    if (fd < 0) {
        return failureOf(error);
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return Failure::noAccess;
    }
    // Tested on the open descriptor, so a path replaced meanwhile cannot change the answer.
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return Failure::damaged;
    }
    return Member(fd, static_cast<qint64>(status.st_size));
}

Member::Member(int fd, qint64 size)
    : m_fd(fd)
    , m_size(size)
{
}

Member::Member(Member&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
{
}

Member& Member::operator=(Member&& other) noexcept
{
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

Member::~Member()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

}  // namespace quillo::backup
