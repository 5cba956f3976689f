#pragma once

#include "messages/backup/Backup.h"

#include <QString>
#include <QtGlobal>
#include <variant>

namespace quillo::backup {

// One file of a backup, open for reading. Moves, never copies; closes its descriptor when it goes.
class Member
{
public:
    // Opens `relative` ("Manifest.db", "3d/3d0d7e…") beneath a descriptor of `backupFolder`: the
    // kernel resolves it without leaving the folder and without crossing any symbolic link (the
    // folder itself and its parents may be links). Opened without waiting (a FIFO) and without
    // becoming the controlling terminal (a tty), then its own type decides. notABackup when it is
    // missing, noAccess when it may not be read, damaged when it is a link, escapes the folder, or
    // is no regular file (a device, a FIFO, a folder).
    static std::variant<Member, Failure> open(const QString& backupFolder, const QString& relative);

    Member(Member&& other) noexcept;
    Member& operator=(Member&& other) noexcept;
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;
    ~Member();

    int fd() const { return m_fd; }
    // Its length in bytes when it was opened.
    qint64 size() const { return m_size; }

private:
    Member(int fd, qint64 size);

    int m_fd = -1;
    qint64 m_size = 0;
};

}  // namespace quillo::backup
