#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include "tools/BackupWriter.h"
#include "tools/HistoryWriter.h"
#include "tools/SampleBackup.h"

namespace quillo::testing {

inline const QByteArray backupPassword = QByteArrayLiteral("pass word\xC3\xA9");  // not ASCII, with a space

// What is wrong with a test backup.
enum class BackupFault
{
    none,
    notABackup,  // the folder is a file
    mbdbOnly,  // an iOS 9 backup: Manifest.mbdb, no Manifest.db
    unfinished,  // Status.plist says the backup did not finish
    infoNotAPlist,
    manifestNotAPlist,
    noMessages,  // Manifest.db lists no sms.db
    valuePastEnd,  // a keybag record runs past the bag's end
    shortWrappedKey,  // a class's WPKY of 32 bytes
    classWithoutClas,
    brokenManifestKey,
    sizeTooSmall,  // sms.db's record claims a byte less than it holds
    sizeTooLarge,
    badPadding,
    truncated,  // sms.db lacks its last byte or block
};

// The phone's address book a test backup holds.
enum class PhoneBook
{
    none,
    sample,  // writeSamplePhoneAddressBook's, with its -wal and -shm
    truncated,  // that one, its database lacking its last byte (plain) or block (encrypted)
    badPadding,  // encrypted: that one, its database's last block not PKCS#7
    notADatabase,  // bytes that are no SQLite database, listed as the book
};

inline void addPhoneBook(tools::BackupWriter& writer, PhoneBook book)
{
    switch (book) {
    case PhoneBook::none:
        return;
    case PhoneBook::sample:
        tools::addSamplePhoneBook(writer);
        return;
    case PhoneBook::truncated:
        tools::addSamplePhoneBook(writer, tools::FileDamage::truncated);
        return;
    case PhoneBook::badPadding:
        tools::addSamplePhoneBook(writer, tools::FileDamage::badPadding);
        return;
    case PhoneBook::notADatabase:
        writer.addFile(tools::messagesDomain, tools::phoneBookPath, QByteArray(8192, 'z'));
        return;
    }
}

inline void overwrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

inline tools::FileDamage messagesDamage(BackupFault fault)
{
    switch (fault) {
    case BackupFault::sizeTooSmall:
        return tools::FileDamage::sizeTooSmall;
    case BackupFault::sizeTooLarge:
        return tools::FileDamage::sizeTooLarge;
    case BackupFault::badPadding:
        return tools::FileDamage::badPadding;
    case BackupFault::truncated:
        return tools::FileDamage::truncated;
    default:
        return tools::FileDamage::none;
    }
}

inline void damageBag(tools::BackupWriter& writer, BackupFault fault)
{
    if (fault == BackupFault::valuePastEnd) {
        writer.damageKeyBag(tools::BagDamage::valuePastEnd);
    } else if (fault == BackupFault::shortWrappedKey) {
        writer.damageKeyBag(tools::BagDamage::shortWrappedKey);
    } else if (fault == BackupFault::classWithoutClas) {
        writer.damageKeyBag(tools::BagDamage::classWithoutClas);
    } else if (fault == BackupFault::brokenManifestKey) {
        writer.breakManifestKey();
    }
}

// Writes a backup into `folder` whose sms.db is the Messages database `history` (a chat.db with
// its companions, listed as sms.db-wal and sms.db-shm when they exist), beside files of other
// domains and `book`; encrypted with `password` when given, and broken by `fault`.
inline void writeBackupOf(const QString& history, const QString& folder,
    const std::optional<QByteArray>& password = std::nullopt, BackupFault fault = BackupFault::none,
    PhoneBook book = PhoneBook::none)
{
    if (fault == BackupFault::notABackup) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        overwrite(folder, QByteArrayLiteral("Manifest.db"));
        return;
    }
    tools::BackupOptions options;
    options.password = password;
    if (fault == BackupFault::unfinished) {
        options.snapshotState = QStringLiteral("uploading");
    }
    {
        tools::BackupWriter writer(folder, options);
        writer.addDirectory(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS"));
        writer.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/Preferences/com.apple.mobilephone.plist"),
            QByteArrayLiteral("<plist/>"), 4);
        writer.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS/Attachments/ab/01/IMG_0001.HEIC"),
            QByteArray(5000, 'x'), 1);
        if (fault != BackupFault::noMessages) {
            for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
                if (QFileInfo::exists(history + suffix)) {
                    writer.addFileFrom(tools::messagesDomain, tools::messagesPath + suffix, history + suffix, 3,
                        suffix.isEmpty() ? messagesDamage(fault) : tools::FileDamage::none);
                }
            }
        }
        addPhoneBook(writer, book);
        damageBag(writer, fault);
        writer.finish();
    }
    const QDir backup(folder);
    if (fault == BackupFault::mbdbOnly) {
        QFile::remove(backup.filePath(QStringLiteral("Manifest.db")));
        overwrite(backup.filePath(QStringLiteral("Manifest.mbdb")), QByteArrayLiteral("mbdb\x05\x00"));
    } else if (fault == BackupFault::infoNotAPlist) {
        overwrite(backup.filePath(QStringLiteral("Info.plist")), QByteArrayLiteral("not a property list"));
    } else if (fault == BackupFault::manifestNotAPlist) {
        overwrite(backup.filePath(QStringLiteral("Manifest.plist")), QByteArrayLiteral("bplist00 broken"));
    }
}

// Two backups of a phone's one-message history, where the access screen looks for them in the home
// folder: "plain", and "locked", encrypted with backupPassword.
inline void writeFoundBackups()
{
    const QString phone = QDir::home().filePath(QStringLiteral("phone"));
    {
        tools::HistoryWriter history(phone);
        const qint64 ann = history.addHandle(QStringLiteral("+33612345678"));
        const qint64 chat = history.addChat({ ann });
        history.addMessage(
            { .chat = chat, .handle = ann, .date = 700000000, .text = QStringLiteral("from the phone") });
    }
    const QString chatDb = phone + QStringLiteral("/Library/Messages/chat.db");
    const QString backups = QDir::home().filePath(QStringLiteral("Library/Application Support/MobileSync/Backup"));
    writeBackupOf(chatDb, backups + QStringLiteral("/plain"));
    writeBackupOf(chatDb, backups + QStringLiteral("/locked"), backupPassword);
}

}  // namespace quillo::testing
