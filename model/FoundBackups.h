#pragma once

#include <QList>
#include <QString>

#include "messages/Messages.h"
#include "messages/backup/Backup.h"

namespace quillo {

// A folder under the backups folder that holds no backup that can be read.
struct UnreadableBackup
{
    QString path;
    MessagesError reason = MessagesError::notABackup;

    friend bool operator==(const UnreadableBackup&, const UnreadableBackup&) = default;
};

// The folders directly under a backups folder: the backups that can be read, newest first, and
// the folders that cannot, by name, with why.
struct FoundBackups
{
    QList<backup::Info> readable;
    QList<UnreadableBackup> unreadable;
};

// Reads every folder directly under `folder` once; slow enough to keep off the main thread.
FoundBackups findBackupsIn(const QString& folder);

}  // namespace quillo
