#pragma once

#include "messages/backup/Backup.h"
#include "messages/backup/Plist.h"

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

// True when `path` is a regular file (after symbolic links) that opens for reading. Reads nothing.
bool opensForReading(const QString& path);

// The whole of a small file: notABackup when it is missing or not a regular file, noAccess when
// it cannot be read.
std::variant<QByteArray, Failure> readSmallFile(const QString& path);

// The property list in the small file `path`, whose root must be a dictionary: as readSmallFile,
// and notABackup when it holds no such list.
std::variant<Plist, Failure> readPlist(const QString& path);

}  // namespace quillo::backup
