/*
 * Finds backups on disk and reads what they say of themselves. locate settles which folder is
 * meant by the presence of manifest files alone; readInfo then opens the files and decides whether
 * the backup can be used. scanBackups runs readInfo on each child folder and keeps the failures,
 * and findBackups reduces that list to the good ones, newest first. No state is kept between
 * calls, so each answer reflects the disk at that moment.
 */
#include "messages/backup/Backup.h"
#include "messages/backup/Files.h"
#include "messages/backup/Member.h"
#include "messages/backup/Plist.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace quillo::backup {

namespace {

constexpr int oldestMajorVersion = 10;

// A backup of any iOS version holds one of these; what the folder is called does not matter.
bool looksLikeBackup(const QString& folder)
{
    // Only presence is tested. A folder holding just Manifest.mbdb passes here, so that locate can
    // find it, and is refused later by readInfo.
    for (const char* name : { manifestPlistName, manifestDbName, manifestMbdbName }) {
        if (QFileInfo(memberPath(folder, name)).isFile()) {
            return true;
        }
    }
    return false;
}

// Manifest.db is what iOS 10 introduced; older backups list their files in Manifest.mbdb.
std::optional<Failure> checkManifestDb(const QString& folder)
{
    // The file is opened only to learn whether it can be; a missing one gives notABackup, which is
    // the answer for backups that have only Manifest.mbdb.
    const auto opened = Member::open(folder, QLatin1String(manifestDbName));
    const auto* failure = std::get_if<Failure>(&opened);
    return failure != nullptr ? std::optional(*failure) : std::nullopt;
}

// Status.plist says "finished" in SnapshotState once a backup is complete; a backup without one
// claims nothing and is taken as it is.
std::optional<Failure> checkStatus(const QString& folder)
{
    const QString path = memberPath(folder, statusPlistName);
    // Tested first because readPlist reports a missing file as notABackup, while a missing status
    // is acceptable here.
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    auto status = readPlist(folder, statusPlistName, statusPlistBounds);
    if (const auto* failure = std::get_if<Failure>(&status)) {
        return *failure;
    }
    const auto state = dictString(std::get<Plist>(status).get(), "SnapshotState");
    // A status without this entry passes like a missing file; only a state that is there and
    // differs counts as unfinished.
    if (state && *state != u"finished") {
        return Failure::unfinished;
    }
    return std::nullopt;
}

bool olderThanSupported(const QString& productVersion)
{
    bool isNumber = false;
    // Compares the first part as a number: "9.3.5" gives 9 and is too old, "10.2" gives 10 and is
    // not. An empty or odd version is no number and is let through.
    const int major = productVersion.section(u'.', 0, 0).toInt(&isNumber);
    return isNumber && major < oldestMajorVersion;
}

}  // namespace

std::variant<QString, Failure> locate(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir()) {
        return Failure::notABackup;
    }
    // On a folder, read permission allows listing its entries and execute permission allows
    // reaching the files in it; both are needed.
    if (!info.isReadable() || !info.isExecutable()) {
        return Failure::noAccess;
    }
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    // The folder itself wins over its children, so choosing a backup directly never leads to a
    // search inside it.
    if (looksLikeBackup(path)) {
        return path;
    }
    QStringList found;
    const auto children = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& child : children) {
        if (looksLikeBackup(child.absoluteFilePath())) {
            found.append(child.absoluteFilePath());
        }
    }
    // With no match there is nothing to open, and with two or more the choice would be a guess;
    // both give notABackup.
    if (found.size() != 1) {
        return Failure::notABackup;
    }
    return found.front();
}

bool canRead(const QString& backupFolder)
{
    return opensForReading(backupFolder, manifestPlistName) && opensForReading(backupFolder, manifestDbName);
}

std::variant<Info, Failure> readInfo(const QString& backupFolder)
{
    const QFileInfo folder(backupFolder);
    if (!folder.isDir()) {
        return Failure::notABackup;
    }
    if (!folder.isReadable() || !folder.isExecutable()) {
        return Failure::noAccess;
    }
    // The order of the checks decides which failure is reported when several apply:
    // Manifest.plist, Manifest.db, Status.plist, then Info.plist. An unfinished backup without
    // Info.plist is thus reported as unfinished.
    auto manifest = readPlist(backupFolder, manifestPlistName, manifestPlistBounds);
    if (const auto* failure = std::get_if<Failure>(&manifest)) {
        return *failure;
    }
    if (const auto failure = checkManifestDb(backupFolder)) {
        return *failure;
    }
    if (const auto failure = checkStatus(backupFolder)) {
        return *failure;
    }
    auto info = readPlist(backupFolder, infoPlistName, infoPlistBounds);
    if (const auto* failure = std::get_if<Failure>(&info)) {
        return *failure;
    }
    plist_t infoRoot = std::get<Plist>(info).get();
    Info result;
    result.path = QDir::cleanPath(folder.absoluteFilePath());
    // Missing entries do not fail the backup: texts become empty and the date 0, which sorts
    // behind later dates.
    result.deviceName = dictString(infoRoot, "Device Name").value_or(QString());
    result.productVersion = dictString(infoRoot, "Product Version").value_or(QString());
    result.date = dictDate(infoRoot, "Last Backup Date").value_or(0);
    result.encrypted = dictBool(std::get<Plist>(manifest).get(), "IsEncrypted").value_or(false);
    // This check comes last because the version is known only from Info.plist.
    if (olderThanSupported(result.productVersion)) {
        return Failure::notABackup;
    }
    return result;
}

QList<Found> scanBackups(const QString& folder)
{
    QList<Found> scanned;
    const auto children = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& child : children) {
        std::variant<Info, Failure> info = readInfo(child.absoluteFilePath());
        // `found` points into `info`, so it must not be used once the assignment below has
        // replaced the Info with a failure.
        if (const auto* found = std::get_if<Info>(&info); found != nullptr && !canRead(found->path)) {
            info = Failure::noAccess;
        }
        // Failures are kept with their path, so a caller can tell which folder was refused and
        // why.
        scanned.append({ child.absoluteFilePath(), std::move(info) });
    }
    return scanned;
}

QList<Info> findBackups(const QString& folder)
{
    QList<Info> backups;
    // The reference is not const so that each Info can be moved out; the temporary list lives
    // until the loop ends.
    for (Found& found : scanBackups(folder)) {
        if (auto* info = std::get_if<Info>(&found.result)) {
            backups.append(std::move(*info));
        }
    }
    sortNewestFirst(backups);
    return backups;
}

void sortNewestFirst(QList<Info>& backups)
{
    // A stable sort keeps backups of equal date in the order they came in, which from findBackups
    // is by folder name.
    std::stable_sort(backups.begin(), backups.end(), [](const Info& a, const Info& b) { return a.date > b.date; });
}

QString backupsFolder(const QString& home)
{
    return QDir(home).filePath(QStringLiteral("Library/Application Support/MobileSync/Backup"));
}

}  // namespace quillo::backup
