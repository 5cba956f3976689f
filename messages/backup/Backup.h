#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <variant>

namespace quillo::database {
class Interrupter;
class OutsideDatabase;
}  // namespace quillo::database

// Reading iPhone backups (iOS 10 and later, plain or encrypted), as written by Finder, iTunes or
// libimobiledevice's idevicebackup2. Knows nothing of what the files hold.
namespace quillo::backup {

enum class Failure
{
    noAccess,  // the folder or a file in it cannot be opened for reading
    notABackup,  // missing, a file, no Manifest.db, iOS 9 or older (Manifest.mbdb), plists that are not plists
    unfinished,  // Status.plist says the backup did not finish
    needsPassword,  // encrypted, and no keys given
    wrongPassword,  // the keybag did not open with the password given
    damaged,  // opened but damaged: bad keybag records, a ManifestKey that does not unwrap once the bag
              // opened, a ciphertext whose length is not the next multiple of 16 above Size, bad
              // padding, a plaintext not of Size, a truncated or missing file; or hostile: a file
              // past its bound, a symbolic link, a device or a FIFO in the backup
    writeFailed,  // the target could not be written
    noRoom,  // the target's file system is full (or the user's quota spent)
};

// What Info.plist and Manifest.plist say; reading it needs no password.
struct Info
{
    QString path;  // the backup folder itself
    QString deviceName;  // Info.plist "Device Name"
    QString productVersion;  // Info.plist "Product Version"
    double date = 0;  // Info.plist "Last Backup Date", seconds since 2001-01-01 00:00:00 UTC
    bool encrypted = false;  // Manifest.plist "IsEncrypted"
};

// `folder` itself when it holds a backup, or the single backup folder directly inside it
// (idevicebackup2 writes DIR/<device id>/). Recognised by its contents, never by its name. A folder
// holding no backup, or several, is notABackup.
std::variant<QString, Failure> locate(const QString& folder);

// Cheap enough for the main thread: Manifest.plist and Manifest.db of `backupFolder` open for
// reading. Parses nothing.
bool canRead(const QString& backupFolder);

// Reads Info.plist and Manifest.plist and checks Status.plist, Manifest.db and the iOS version.
std::variant<Info, Failure> readInfo(const QString& backupFolder);

// One folder directly under the folder that scanBackups looks in: the backup it holds, or why it
// holds none that can be read.
struct Found
{
    QString path;
    std::variant<Info, Failure> result;
};

// Every folder directly under `folder`, by name, each read as readInfo reads it and tested with
// canRead (noAccess when that fails). A hostile or damaged folder fails alone: the others are
// read all the same. Empty when there is none, or no such folder.
QList<Found> scanBackups(const QString& folder);

// The readable iOS 10+ backups directly under `folder`, newest first; empty when none or missing.
QList<Info> findBackups(const QString& folder);

// Orders backups newest first, those of the same date as they came.
void sortNewestFirst(QList<Info>& backups);

// Where Finder and iTunes keep backups, relative to the home folder, and where the program looks
// for them: "Library/Application Support/MobileSync/Backup" under `home`.
QString backupsFolder(const QString& home);

// The unwrapped class keys of an encrypted backup, in memory excluded from core dumps and wiped
// on destruction. Immutable once made, so it may be shared between threads.
class Keys;

// Opens the backup's keybag with `password` (the caller's buffer, which the caller wipes): copies
// it into memory of its own, derives the passcode key, unwraps the class keys and wipes every
// intermediate before returning. Slow on purpose (the bag's iteration counts): call it off the
// main thread. For a backup that is not encrypted it answers an empty Keys.
std::variant<std::shared_ptr<const Keys>, Failure> unlock(const QString& backupFolder, QByteArrayView password);

// The backup's file list. One Manifest is used by one thread at a time; it may move between
// threads.
class Manifest
{
public:
    // One file of the backup as Manifest.db lists it.
    struct Entry
    {
        QString fileID;  // 40 lower-case hex digits; the file lies at XX/fileID
        QString domain;  // "HomeDomain", "MediaDomain", "AppDomain-…"
        QString relativePath;  // "Library/SMS/sms.db"
        qint64 size = 0;  // bytes of the file's plain content
        int protectionClass = 0;
        QByteArray wrappedKey;  // encrypted backups: the file's key wrapped by its class key (40 bytes)
        bool intact = true;  // false when Manifest.db's record of it is damaged; extract answers damaged
    };

    // Copies (plain) or decrypts (with `keys`) Manifest.db into `workFolder` as "Manifest.db" and
    // opens the copy read-only; the backup itself is never opened by SQLite. `workFolder` is an
    // existing private folder the caller owns, without a Manifest.db. `keys` is null for a plain
    // backup; for an encrypted one null keys give needsPassword. The copy is removed with the
    // Manifest, and nothing is left in `workFolder` when opening fails. Its statements end after
    // 10 seconds, or once `interrupter` (if any) interrupts them; Files as a view or a virtual
    // table is damaged.
    static std::variant<std::unique_ptr<Manifest>, Failure> open(const QString& backupFolder,
        std::shared_ptr<const Keys> keys, const QString& workFolder,
        std::shared_ptr<database::Interrupter> interrupter = nullptr);
    ~Manifest();
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;

    // The regular file listed under `domain` and `relativePath`, or none. An entry whose record
    // cannot be read is answered with `intact` false, so the caller tells a damaged manifest from a
    // file that is not there.
    std::optional<Entry> find(QStringView domain, QStringView relativePath) const;

    // Copies or decrypts one file to `target`, a new file (it must not exist) created with mode
    // 0600 and written a block at a time. On failure no file is left at `target`.
    std::optional<Failure> extract(const Entry& entry, const QString& target) const;

private:
    Manifest(QString backupFolder, std::shared_ptr<const Keys> keys, QString copy,
        std::unique_ptr<database::OutsideDatabase> db);

    QString m_folder;
    std::shared_ptr<const Keys> m_keys;
    QString m_copy;
    std::unique_ptr<database::OutsideDatabase> m_db;
};

}  // namespace quillo::backup
