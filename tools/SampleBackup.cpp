/*
 * Builds a made-up phone backup out of generated data. A sample history is first written under a
 * scratch home folder, its dates are converted with SQL, and the database is copied out as a
 * single file for a BackupWriter to take in. The phone's address book follows, then random filler
 * for the entries of a fixed table. The seed in the options drives both the history and the
 * filler. Whoever holds the writer at the end has to finish it: writeSampleBackup does so itself,
 * startSampleBackup leaves it to its caller.
 */
#include "tools/SampleBackup.h"

#include <memory>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

#include "tools/BackupCrypto.h"
#include "tools/Random.h"
#include "tools/SampleAddressBooks.h"
#include "tools/SampleHistory.h"
#include "tools/Statement.h"

namespace quillo::tools {

namespace {

// One row of the table below, which startSampleBackup turns into a directory or into a file of
// `size` random bytes.
struct Listed
{
    const char* domain;
    const char* path;
    int size;  // 0 for a directory
    // Handed on for files only; the value in a directory's row is not read.
    quint32 protectionClass;
};

// A cross-section of what a phone's backup lists besides the messages.
const Listed others[] = {
    { "HomeDomain", "Library", 0, 0 },
    { "HomeDomain", "Library/SMS", 0, 0 },
    { "HomeDomain", "Library/SMS/Attachments", 0, 0 },
    { "HomeDomain", "Library/SMS/com.apple.messages.geometrycache_v1.plist", 412, 3 },
    { "HomeDomain", "Library/SMS/prewarm.db", 24576, 3 },
    { "HomeDomain", "Library/Preferences", 0, 0 },
    { "HomeDomain", "Library/Preferences/com.apple.MobileSMS.plist", 1290, 3 },
    { "HomeDomain", "Library/Preferences/.GlobalPreferences.plist", 3817, 3 },
    { "HomeDomain", "Library/Notes", 0, 0 },
    { "HomeDomain", "Library/Notes/notes.sqlite", 98304, 3 },
    { "HomeDomain", "Library/CallHistoryDB", 0, 0 },
    { "HomeDomain", "Library/CallHistoryDB/CallHistory.storedata", 65536, 1 },
    { "HomeDomain", "Library/Calendar/Calendar.sqlitedb", 131072, 3 },
    { "HomeDomain", "Library/Safari/Bookmarks.db", 40960, 3 },
    { "HomeDomain", "Library/Voicemail/voicemail.db", 20480, 1 },
    { "MediaDomain", "Library/SMS/Attachments", 0, 0 },
    { "MediaDomain", "Library/SMS/Attachments/0a", 0, 0 },
    { "MediaDomain", "Library/SMS/Attachments/0a/10/IMG_4021.HEIC", 38211, 3 },
    { "MediaDomain", "Library/SMS/Attachments/3f/15/IMG_4188.JPG", 51007, 3 },
    { "MediaDomain", "Library/SMS/Attachments/c2/02/Audio Message.caf", 17733, 3 },
    { "MediaDomain", "Library/SMS/Attachments/e9/09/Trip itinerary.pdf", 22010, 3 },
    { "CameraRollDomain", "Media", 0, 0 },
    { "CameraRollDomain", "Media/DCIM", 0, 0 },
    { "CameraRollDomain", "Media/DCIM/100APPLE", 0, 0 },
    { "CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", 61234, 2 },
    { "CameraRollDomain", "Media/DCIM/100APPLE/IMG_0002.HEIC", 44871, 2 },
    { "CameraRollDomain", "Media/DCIM/100APPLE/IMG_0003.MOV", 80117, 2 },
    { "CameraRollDomain", "Media/PhotoData/Photos.sqlite", 114688, 3 },
    { "AppDomain-net.whatsapp.WhatsApp", "Documents", 0, 0 },
    { "AppDomain-net.whatsapp.WhatsApp", "Library/Preferences/net.whatsapp.WhatsApp.plist", 2291, 3 },
    { "AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite", 73728, 3 },
    { "AppDomain-com.example.notes", "Library/SMS/sms.db", 8192, 3 },
    { "RootDomain", "Library/Caches/locationd/consolidated.db", 32768, 4 },
    { "KeychainDomain", "keychain-backup.plist", 15034, 1 },
    { "WirelessDomain", "Library/Preferences/com.apple.commcenter.plist", 5127, 4 },
    { "SystemPreferencesDomain", "SystemConfiguration/preferences.plist", 2876, 4 },
    { "ManagedPreferencesDomain", "mobile", 0, 0 },
    { "HealthDomain", "Health/healthdb_secure.sqlite", 53248, 1 },
    { "HomeKitDomain", "Library/homed/datastore.sqlite", 16384, 3 },
    { "MobileDeviceDomain", "ProvisioningProfiles", 0, 0 },
};

}  // namespace

// A file already at `path` stays untouched until the conversion is done. After that it is removed,
// even if the copy then fails.
void writeSampleSmsDb(const QString& path, quint64 seed, qint64 messageCount, const HistoryShape& shape)
{
    // Declared before `closer` and so destroyed after it: the connection is closed before the
    // folder and its database are deleted.
    QTemporaryDir home;
    if (!home.isValid()) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    // Throws if the home already has a chat.db, which a new scratch folder rules out.
    writeSampleHistory(home.path(), seed, messageCount, shape);
    const QString chatDb = home.filePath(QStringLiteral("Library/Messages/chat.db"));
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(chatDb).constData(), &db) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it must be closed
        // too; closing null does nothing.
        sqlite3_close(db);
        throw std::runtime_error("cannot open the sample history");
    }
    // Dates of seconds become nanoseconds; the trigger on message.date keeps
    // chat_message_join.message_date in step.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    execute(db,
        "BEGIN;"
        "UPDATE message SET date = date * 1000000000 WHERE date BETWEEN 1 AND 1000000000000;"
        "UPDATE message SET date_read = date_read * 1000000000 WHERE date_read BETWEEN 1 AND 1000000000000;"
        "UPDATE message SET date_delivered = date_delivered * 1000000000"
        " WHERE date_delivered BETWEEN 1 AND 1000000000000;"
        "COMMIT;"
        "PRAGMA wal_checkpoint(TRUNCATE);"
        "PRAGMA journal_mode = DELETE;",
        "cannot turn the sample history into sms.db");
    // QFile::copy does not overwrite, so an old file has to go first. The result is not checked: a
    // missing file is fine, and one that cannot be removed makes the copy fail.
    QFile::remove(path);
    if (!QFile::copy(chatDb, path)) {
        throw std::runtime_error("cannot write sms.db");
    }
}

void addSamplePhoneBook(BackupWriter& writer, FileDamage damage)
{
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    const QString book = scratch.filePath(QStringLiteral("AddressBook.sqlitedb"));
    writeSamplePhoneAddressBook(book);
    // The empty suffix stands for the database itself, the one file that gets `damage`. The other
    // two keep the database's name plus their suffix, since SQLite looks for a log under exactly
    // that name.
    for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        writer.addFileFrom(
            messagesDomain, phoneBookPath + suffix, book + suffix, 3, suffix.isEmpty() ? damage : FileDamage::none);
    }
}

std::unique_ptr<BackupWriter> startSampleBackup(
    const QString& folder, qint64 messageCount, const BackupOptions& options, const HistoryShape& shape)
{
    auto writer = std::make_unique<BackupWriter>(folder, options);
    // This lies in the backup folder itself, so it is deleted as soon as the writer has taken it
    // in and does not stay among the backup's files.
    const QString smsDb = folder + QStringLiteral("/sms.db.tmp");
    writeSampleSmsDb(smsDb, options.seed, messageCount, shape);
    writer->addFileFrom(messagesDomain, messagesPath, smsDb);
    QFile::remove(smsDb);
    addSamplePhoneBook(*writer);
    // A generator of its own, apart from the one that draws the history. The bytes are drawn in
    // table order, so a new file row changes the content of the file rows after it; a directory
    // row draws nothing.
    Random random(hashOf(options.seed, 0x6f7468, 0));
    for (const Listed& listed : others) {
        const QString domain = QString::fromLatin1(listed.domain);
        const QString path = QString::fromUtf8(listed.path);
        // Size 0 marks a directory, so the table cannot describe an empty file.
        if (listed.size == 0) {
            writer->addDirectory(domain, path);
        } else {
            writer->addFile(domain, path, randomBytes(random, listed.size), listed.protectionClass);
        }
    }
    return writer;
}

void writeSampleBackup(
    const QString& folder, qint64 messageCount, const BackupOptions& options, const HistoryShape& shape)
{
    // The temporary pointer lives to the end of the statement, so the writer is destroyed right
    // after finish() returns.
    startSampleBackup(folder, messageCount, options, shape)->finish();
}

}  // namespace quillo::tools
