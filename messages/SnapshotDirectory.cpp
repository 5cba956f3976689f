#include "messages/SnapshotDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "messages/OwnedSnapshots.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

// The sweep looks at these names only. A directory is made under the other name, which the sweep
// never looks at, and takes this one once it is locked.
constexpr std::string_view lockedPrefix = "quillo-export-";
const QString unlockedPrefix = u"quillo-unlocked-"_s;

// The most room a load ever insists on leaving free, in bytes.
constexpr std::uint64_t largestMargin = 256'000'000;

std::error_code lastError()
{
    return { errno, std::generic_category() };
}

// O_NOFOLLOW: a symbolic link in the directory's place is never entered. O_CLOEXEC: no program we
// start (the file manager, the browser) inherits the descriptor, and with it the lock.
int openDirectory(int folder, const char* name)
{
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::vector<std::string> entryNames(int folder)
{
    std::vector<std::string> names;
    // A descriptor of its own, so that the listing moves no offset of the caller's.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(entries);
    return names;
}

void removeContents(int directory);

void removeEntry(int directory, const char* name)
{
    struct stat info
    {
    };
    if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(directory, name, 0);
        return;
    }
    if (const int inner = openDirectory(directory, name); inner >= 0) {
        removeContents(inner);
        ::close(inner);
    }
    ::unlinkat(directory, name, AT_REMOVEDIR);
}

void removeContents(int directory)
{
    for (const std::string& name : entryNames(directory)) {
        removeEntry(directory, name.c_str());
    }
}

void removeIfStale(int folder, const char* name)
{
    struct stat seen
    {
    };
    if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(seen.st_mode)
        || seen.st_uid != ::geteuid()) {
        return;
    }
    const int directory = openDirectory(folder, name);
    if (directory < 0) {
        return;
    }
    struct stat opened
    {
    };
    // Still the directory that was looked at, and held by no live store.
    if (::fstat(directory, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino
        && ::flock(directory, LOCK_EX | LOCK_NB) == 0) {
        removeContents(directory);
        ::unlinkat(folder, name, AT_REMOVEDIR);
    }
    ::close(directory);
}

// Makes the missing directories of `path`, top down, each with mode 0700.
std::error_code makePrivateDirectories(const QString& path)
{
    QStringList missing;
    for (QString folder = QDir::cleanPath(path);; folder = QFileInfo(folder).path()) {
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(folder).constData(), &info) == 0) {
            break;
        }
        missing.prepend(folder);
        if (QFileInfo(folder).path() == folder) {
            break;
        }
    }
    for (const QString& folder : missing) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            return lastError();
        }
    }
    return {};
}

}  // namespace

QString temporaryDirectory()
{
    const QString named = qEnvironmentVariable("TMPDIR");
    return named.isEmpty() ? u"/tmp"_s : QDir::cleanPath(named);
}

std::variant<SnapshotDirectory, std::error_code> SnapshotDirectory::make(const QString& parent)
{
    if (const std::error_code error = makePrivateDirectories(parent)) {
        return error;
    }
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray unlocked = QFile::encodeName(QDir(parent).filePath(unlockedPrefix + uuid));
    const QString path = QDir(parent).filePath(QString::fromLatin1(lockedPrefix) + uuid);
    int lock = -1;
    // Recorded as this process's under the name it takes once locked, so that a process that
    // has to end at once still removes it.
    const std::error_code error = ownedSnapshots::create(path, [&](const QString&) -> std::error_code {
        if (::mkdir(unlocked.constData(), 0700) != 0) {
            return lastError();
        }
        lock = openDirectory(AT_FDCWD, unlocked.constData());
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0
            && ::rename(unlocked.constData(), QFile::encodeName(path).constData()) == 0) {
            return {};
        }
        const std::error_code failed = lastError();
        if (lock >= 0) {
            ::close(lock);
        }
        ::rmdir(unlocked.constData());
        return failed;
    });
    if (error) {
        return error;
    }
    return SnapshotDirectory(path, lock);
}

SnapshotDirectory::SnapshotDirectory(QString path, int lock)
    : m_path(std::move(path))
    , m_lock(lock)
{
}

SnapshotDirectory::~SnapshotDirectory()
{
    remove();
}

SnapshotDirectory::SnapshotDirectory(SnapshotDirectory&& other) noexcept
    : m_path(std::exchange(other.m_path, QString()))
    , m_lock(std::exchange(other.m_lock, -1))
{
}

SnapshotDirectory& SnapshotDirectory::operator=(SnapshotDirectory&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, QString());
        m_lock = std::exchange(other.m_lock, -1);
    }
    return *this;
}

void SnapshotDirectory::remove()
{
    if (m_lock < 0) {
        return;
    }
    // While the lock is held no sweep touches the directory; it goes only once it is empty.
    ownedSnapshots::remove(m_path, [this](const QString& path) {
        removeContents(m_lock);
        ::rmdir(QFile::encodeName(path).constData());
    });
    ::close(m_lock);
    m_lock = -1;
    m_path.clear();
}

void removeSnapshotDirectory(const QString& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path.toStdU16String()), ignored);
}

bool SnapshotDirectory::hasRoomFor(std::uint64_t bytes) const
{
    struct statvfs room
    {
    };
    // A file system that cannot be asked, or does not tell its size, is not refused: a copy that
    // does not fit fails by itself and leaves no partial file.
    if (m_lock < 0 || ::fstatvfs(m_lock, &room) != 0 || room.f_blocks == 0) {
        return true;
    }
    return leavesRoom(
        std::uint64_t(room.f_bavail) * room.f_frsize, std::uint64_t(room.f_blocks) * room.f_frsize, bytes);
}

void sweepSnapshotDirectories(const QString& parent)
{
    const int folder = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return;
    }
    for (const std::string& name : entryNames(folder)) {
        if (name.starts_with(lockedPrefix)) {
            removeIfStale(folder, name.c_str());
        }
    }
    ::close(folder);
}

bool leavesRoom(std::uint64_t available, std::uint64_t total, std::uint64_t written)
{
    const std::uint64_t margin = std::min(total / 20, largestMargin);
    return written <= available && available - written >= margin;
}

}  // namespace quillo
