#pragma once

#include "messages/backup/Backup.h"
#include "messages/backup/Plist.h"
#include "messages/backup/PlistShape.h"

#include <QByteArray>
#include <QString>
#include <variant>

namespace quillo::backup {

// The names of a backup's own files.
inline constexpr auto infoPlistName = "Info.plist";
inline constexpr auto manifestPlistName = "Manifest.plist";
inline constexpr auto statusPlistName = "Status.plist";
inline constexpr auto manifestDbName = "Manifest.db";
inline constexpr auto manifestMbdbName = "Manifest.mbdb";

QString memberPath(const QString& backupFolder, const char* name);

// True when the backup's file `name` is a regular file that opens for reading as Member::open
// opens it. Reads nothing.
bool opensForReading(const QString& backupFolder, const char* name);

// The whole of the backup's small file `name`, opened as Member::open does (notABackup when it is
// missing, damaged when it is a link or no regular file), noAccess when it cannot be read, and
// damaged when it is longer than `cap` bytes. Reads no more than the length it had when opened.
std::variant<QByteArray, Failure> readSmallFile(const QString& backupFolder, const char* name, qsizetype cap);

// The property list in the backup's small file `name`, whose root must be a dictionary: as
// readSmallFile and parsePlist with `bounds`, and notABackup when the root is no dictionary.
std::variant<Plist, Failure> readPlist(const QString& backupFolder, const char* name, const PlistBounds& bounds);

}  // namespace quillo::backup
