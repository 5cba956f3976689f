#include "messages/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

bool copyBytes(int source, int target)
{
    bool plain = false;  // copy_file_range cannot cross some file systems: read and write instead
    std::array<char, 1 << 16> buffer {};
    for (;;) {
        const ssize_t n = plain ? ::read(source, buffer.data(), buffer.size())
                                : ::copy_file_range(source, nullptr, target, nullptr, 1 << 30, 0);
        if (n == 0) {
            return true;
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
        for (ssize_t written = 0; plain && written < n;) {
            const ssize_t w = ::write(target, buffer.data() + written, static_cast<size_t>(n - written));
            if (w < 0 && errno != EINTR) {
                return false;
            }
            written += w > 0 ? w : 0;
        }
    }
}

// A whole-file copy that creates the target with mode 0600, so a snapshot is never readable by
// anyone but the user, whatever the live file's mode. A failed copy leaves no partial file.
void copyWholeFile(const QString& from, const QString& to)
{
    const QByteArray targetName = QFile::encodeName(to);
    const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return;
    }
    const int target = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool copied = target >= 0 && copyBytes(source, target);
    ::close(source);
    if (target >= 0) {
        copied = ::close(target) == 0 && copied;
        if (!copied) {
            ::unlink(targetName.constData());
        }
    }
}

// Creates the snapshot directory with mode 0700 in the one mkdir call, so that no other user can
// ever enter it: the temporary directory is shared between users and the snapshot is a copy of
// the user's private messages. Missing parents are created private too.
std::error_code makePrivateDirectory(const QString& path)
{
    std::error_code error;
    const std::filesystem::path target = nativePath(path);
    const std::filesystem::path parent = target.parent_path();
    if (!std::filesystem::is_directory(parent, error)) {
        std::filesystem::create_directories(parent, error);
        if (error) {
            return error;
        }
    }
    if (::mkdir(target.c_str(), 0700) != 0) {
        return { errno, std::generic_category() };
    }
    return {};
}

// The temporary directory as the environment names it. Unlike QDir::tempPath(), a missing one is
// not turned into an empty path (which would put the snapshot in the working directory).
QString temporaryDirectory()
{
    const QString named = qEnvironmentVariable("TMPDIR");
    return named.isEmpty() ? u"/tmp"_s : QDir::cleanPath(named);
}

}  // namespace

const QString& MessagesDB::path()
{
    static const QString live = QDir(QDir::homePath()).filePath(u"Library/Messages/chat.db"_s);
    return live;
}

bool MessagesDB::hasAccess()
{
    const int fd = ::open(QFile::encodeName(path()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

MessagesDB::Opened MessagesDB::open()
{
    std::shared_ptr<MessagesDB> store(new MessagesDB());
    if (std::optional<OpenFailure> failure = store->takeSnapshot()) {
        return { nullptr, failure };
    }
    return { std::move(store), std::nullopt };
}

std::optional<OpenFailure> MessagesDB::takeSnapshot()
{
    if (!hasAccess()) {
        return MessagesError::noAccess;
    }
    // The connection is opened on one task and used on another, which a single-thread build of
    // SQLite does not allow.
    if (sqlite3_threadsafe() == 0) {
        return MessagesError::openFailed;
    }
    m_tmp = QDir(temporaryDirectory())
                .filePath(u"quillo-export-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (const std::error_code error = makePrivateDirectory(m_tmp)) {
        m_tmp.clear();  // not ours: the teardown must not remove whatever stands there
        return error;
    }
    for (const QString& suffix : { QString(), u"-wal"_s, u"-shm"_s }) {
        const QString source = path() + suffix;
        if (QFileInfo::exists(source)) {
            copyWholeFile(source, QDir(m_tmp).filePath(u"chat.db"_s + suffix));
        }
    }
    const QByteArray copy = QFile::encodeName(QDir(m_tmp).filePath(u"chat.db"_s));
    if (sqlite3_open_v2(copy.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return MessagesError::openFailed;
    }
    return std::nullopt;
}

MessagesDB::~MessagesDB()
{
    sqlite3_close(m_db);
    if (!m_tmp.isEmpty()) {
        std::error_code ignored;
        std::filesystem::remove_all(nativePath(m_tmp), ignored);
    }
}

}  // namespace quillo
