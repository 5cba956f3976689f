#include "messages/FileCopy.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {

namespace {

// The descriptor of `path` opened for reading when it is a regular file, else -1; `size` is its
// length in bytes at that moment. Anything else is not even opened, as opening some devices does
// something; should it be swapped in between, O_NONBLOCK keeps the open of a FIFO from waiting
// for a writer (it changes nothing for a regular file), and the descriptor's own type decides.
int openRegular(const QString& path, off_t& size)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = info.st_size;
    return fd;
}

bool writeAll(int target, const char* bytes, ssize_t size)
{
    for (ssize_t written = 0; written < size;) {
        const ssize_t w = ::write(target, bytes + written, static_cast<size_t>(size - written));
        if (w < 0 && errno != EINTR) {
            return false;
        }
        written += w > 0 ? w : 0;
    }
    return true;
}

// Copies exactly `size` bytes; a source that ends sooner fails the copy.
bool copyBytes(int source, int target, off_t size)
{
    bool plain = false;  // copy_file_range cannot cross some file systems: read and write instead
    std::array<char, 1 << 16> buffer {};
    for (off_t left = size; left > 0;) {
        const size_t wanted = static_cast<size_t>(std::min<off_t>(left, plain ? off_t(buffer.size()) : off_t(1) << 30));
        const ssize_t n = plain ? ::read(source, buffer.data(), wanted)
                                : ::copy_file_range(source, nullptr, target, nullptr, wanted, 0);
        if (n == 0) {
            return false;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (!plain && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                plain = true;
                continue;
            }
            return false;
        }
        if (plain && !writeAll(target, buffer.data(), n)) {
            return false;
        }
        left -= n;
    }
    return true;
}

}  // namespace

bool isReadableRegularFile(const QString& path, qint64 largest)
{
    off_t size = 0;
    const int fd = openRegular(path, size);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return size <= largest;
}

std::optional<QByteArray> readWholeFile(const QString& path, qint64 largest)
{
    off_t size = 0;
    const int fd = openRegular(path, size);
    if (fd < 0) {
        return std::nullopt;
    }
    if (size > largest) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    ::close(fd);
    if (done < bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

CopyResult copyWholeFile(const QString& from, const QString& to)
{
    off_t size = 0;
    const int source = openRegular(from, size);
    if (source < 0) {
        return CopyResult::failed;
    }
    const QByteArray targetName = QFile::encodeName(to);
    const int target = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    errno = 0;
    bool copied = target >= 0 && copyBytes(source, target, size);
    ::close(source);
    if (target >= 0) {
        copied = ::close(target) == 0 && copied;
    }
    // What the failed write or close left, before the unlink can change it.
    const bool full = !copied && (errno == ENOSPC || errno == EDQUOT);
    if (target >= 0 && !copied) {
        ::unlink(targetName.constData());
    }
    return copied ? CopyResult::copied : full ? CopyResult::noRoom : CopyResult::failed;
}

}  // namespace quillo
