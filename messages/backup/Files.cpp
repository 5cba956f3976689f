/*
 * Opens and reads a backup's small files by name. Opening goes through Member::open, so its rules
 * on missing files and links hold for each caller. readPlist builds on readSmallFile, using the
 * byte bound of its PlistBounds as the cap, and passes failures of either step on unchanged.
 */
#include "messages/backup/Files.h"
#include "messages/backup/Member.h"

#include <unistd.h>

#include <cerrno>

namespace quillo::backup {

QString memberPath(const QString& backupFolder, const char* name)
{
    return backupFolder + u'/' + QLatin1String(name);
}

bool opensForReading(const QString& backupFolder, const char* name)
{
    return std::holds_alternative<Member>(Member::open(backupFolder, QLatin1String(name)));
}

std::variant<QByteArray, Failure> readSmallFile(const QString& backupFolder, const char* name, qsizetype cap)
{
    auto opened = Member::open(backupFolder, QLatin1String(name));
    if (const auto* failure = std::get_if<Failure>(&opened)) {
        return *failure;
    }
    const Member& member = std::get<Member>(opened);
    // Checked before the buffer is allocated, so the cap also limits the memory a huge file can
    // claim.
    if (member.size() > cap) {
        return Failure::damaged;
    }
    // What it held when it was opened: a file that grows meanwhile is read no further.
    QByteArray bytes(static_cast<qsizetype>(member.size()), Qt::Uninitialized);
    qsizetype done = 0;
    // One read may give fewer bytes than asked for, so each pass goes on from `done`.
    while (done < bytes.size()) {
        const ssize_t got = ::read(member.fd(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        // A signal interrupted the read before it gave anything; the same range is asked for
        // again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Failure::noAccess;
        }
        // The file has shrunk since it was opened. If 100 bytes were expected and 60 came, the
        // result is those 60 and no failure.
        if (got == 0) {
            break;
        }
        done += got;
    }
    // Cuts off the tail that was never filled, which would otherwise be uninitialised memory.
    bytes.truncate(done);
    return bytes;
}

std::variant<Plist, Failure> readPlist(const QString& backupFolder, const char* name, const PlistBounds& bounds)
{
    auto bytes = readSmallFile(backupFolder, name, bounds.bytes);
    if (const auto* failure = std::get_if<Failure>(&bytes)) {
        return *failure;
    }
    auto root = parsePlist(std::get<QByteArray>(bytes), bounds);
    if (std::holds_alternative<Plist>(root) && plist_get_node_type(std::get<Plist>(root).get()) != PLIST_DICT) {
        return Failure::notABackup;
    }
    return root;
}

}  // namespace quillo::backup
