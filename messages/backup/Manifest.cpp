/*
 * Gives look-ups in a backup's file list and takes single files out of it. Manifest::open writes a
 * plain copy of Manifest.db into a work folder, decrypting it when needed, and opens that copy
 * read-only. find turns a domain and path into an Entry holding all that extract needs, and
 * extract copies or decrypts the stored file. Whether m_keys is null decides between the two, so
 * it is set only for encrypted backups. The Manifest owns the copy and removes it when destroyed.
 */
#include "messages/backup/Backup.h"
#include "messages/backup/Crypto.h"
#include "messages/backup/FileRecord.h"
#include "messages/backup/Files.h"
#include "messages/backup/Keys.h"
#include "messages/backup/Member.h"
#include "messages/backup/Plist.h"

#include <QFile>
#include <sqlite3.h>

#include <chrono>

#include "messages/database/OutsideDatabase.h"

namespace quillo::backup {

namespace {

constexpr int regularFile = 1;  // Files.flags: 1 file, 2 directory, 4 symbolic link

// Like an address book's: a manifest of a phone's hundreds of thousands of files answers its
// look-ups in milliseconds.
constexpr auto statementBound = std::chrono::seconds(10);

constexpr const char* manifestTables[] = { "Files" };

struct StatementFree
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFree>;

// Only lowercase hex digits pass, 40 of them. extract builds a path from the id, so this also
// keeps slashes and dots out of that path.
bool isFileId(const QString& id)
{
    if (id.size() != 40) {
        return false;
    }
    return std::all_of(
        id.begin(), id.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

std::variant<bool, Failure> outcome(std::optional<Failure> failure, bool encrypted)
{
    if (failure) {
        return *failure;
    }
    return encrypted;
}

QString columnText(sqlite3_stmt* statement, int column)
{
    // The text is fetched before its length, because the call may convert the value and the length
    // must be that of the converted UTF-8. A NULL column gives length 0 and so an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Copies or decrypts Manifest.db to `copy`: whether the backup is encrypted, or why it failed.
std::variant<bool, Failure> writeCopy(const QString& backupFolder, const Keys* keys, const QString& copy)
{
    auto read = readPlist(backupFolder, manifestPlistName, manifestPlistBounds);
    if (const auto* failure = std::get_if<Failure>(&read)) {
        return *failure;
    }
    const Plist manifest = std::move(std::get<Plist>(read));
    auto opened = Member::open(backupFolder, QLatin1String(manifestDbName));
    if (const auto* failure = std::get_if<Failure>(&opened)) {
        return *failure;
    }
    const Member& source = std::get<Member>(opened);
    // A missing entry counts as not encrypted, and the database is then copied as it stands.
    if (!dictBool(manifest.get(), "IsEncrypted").value_or(false)) {
        return outcome(copyFile(source, copy, std::nullopt), false);
    }
    // Reported only once the backup is known to be encrypted and its database could be opened, so
    // those other failures come before any request for a password.
    if (keys == nullptr) {
        return Failure::needsPassword;
    }
    // The Manifest.db of an iOS 10.0 or 10.1 backup is kept in the clear even when encrypted.
    const auto keyBytes = dictData(manifest.get(), "ManifestKey");
    // The answer is still true although nothing was decrypted: the listed files are encrypted, and
    // open must keep the keys for extract.
    if (!keyBytes) {
        return outcome(copyFile(source, copy, std::nullopt), true);
    }
    // ManifestKey's 44 bytes give a class number and 40 wrapped bytes; the class key opens these
    // into the 32-byte database key. A malformed key, an unknown class and a failed unwrap all end
    // as damaged.
    const auto wrapped = parseWrappedKey(*keyBytes);
    const SecretBytes* classKey = wrapped ? keys->classKey(wrapped->protectionClass) : nullptr;
    const auto key = classKey != nullptr ? unwrapKey(*classKey, wrapped->wrapped) : std::nullopt;
    if (!key) {
        return Failure::damaged;
    }
    // No size is passed, so the length of the plain database is not compared with anything.
    return outcome(decryptFile(source, copy, *key, std::nullopt), true);
}

// The copy and the companions SQLite may make beside it for a database in write-ahead log mode.
void removeCopy(const QString& copy)
{
    for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        QFile::remove(copy + suffix);
    }
}

// Files is a table, not a view or a virtual table that runs the file's own SQL, with the columns
// the look-ups read.
bool listsFiles(const database::OutsideDatabase& manifest)
{
    sqlite3* db = manifest.connection();
    // Has to come before the SELECT, which would run a view's own query if Files were one.
    if (!manifest.onlyTables(manifestTables)) {
        return false;
    }
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, "SELECT fileID, domain, relativePath, flags, file FROM Files LIMIT 0", -1, &raw, nullptr);
    const Statement statement(raw);
    // With LIMIT 0 no row is read: preparing fails if a column is missing, and a good statement is
    // done at its first step.
    return statement != nullptr && sqlite3_step(statement.get()) == SQLITE_DONE;
}

}  // namespace

Manifest::Manifest(
    QString backupFolder, std::shared_ptr<const Keys> keys, QString copy, std::unique_ptr<database::OutsideDatabase> db)
    : m_folder(std::move(backupFolder))
    , m_keys(std::move(keys))
    , m_copy(std::move(copy))
    , m_db(std::move(db))
{
}

Manifest::~Manifest()
{
    // The connection is closed before the files go, so that SQLite no longer has them open or
    // writes companions after the removal.
    m_db.reset();
    removeCopy(m_copy);
}

std::variant<std::unique_ptr<Manifest>, Failure> Manifest::open(const QString& backupFolder,
    std::shared_ptr<const Keys> keys, const QString& workFolder, std::shared_ptr<database::Interrupter> interrupter)
{
    // The name is fixed, so two manifests open at the same time need different work folders.
    const QString copy = workFolder + QStringLiteral("/Manifest.db");
    const auto written = writeCopy(backupFolder, keys.get(), copy);
    if (const auto* failure = std::get_if<Failure>(&written)) {
        return *failure;
    }
    // The deadline is a point in time counted from here, so the time spent copying or decrypting
    // above does not use it up.
    auto db = std::make_unique<database::OutsideDatabase>(QFile::encodeName(copy), SQLITE_OPEN_READONLY,
        database::Bounds { .longestValue = database::smallLongestValue,
            .deadline = std::chrono::steady_clock::now() + statementBound,
            .interrupter = std::move(interrupter) });
    // A wrongly decrypted or foreign database shows itself here. No Manifest exists yet to tidy
    // up, so this branch closes and removes the copy itself, in the destructor's order.
    if (db->connection() == nullptr || !listsFiles(*db)) {
        db.reset();
        removeCopy(copy);
        return Failure::damaged;
    }
    const bool encrypted = std::get<bool>(written);
    // Keys given for an unencrypted backup are dropped, since extract would otherwise try to
    // decrypt plain files.
    return std::unique_ptr<Manifest>(
        new Manifest(backupFolder, encrypted ? std::move(keys) : nullptr, copy, std::move(db)));
}

std::optional<Manifest::Entry> Manifest::find(QStringView domain, QStringView relativePath) const
{
    sqlite3_stmt* raw = nullptr;
    // The flags condition leaves out directories and symbolic links, so an entry found is listed
    // as a regular file.
    sqlite3_prepare_v2(m_db->connection(),
        "SELECT fileID, file FROM Files WHERE domain = ?1 AND relativePath = ?2 AND flags = ?3", -1, &raw, nullptr);
    const Statement statement(raw);
    if (statement == nullptr) {
        return std::nullopt;
    }
    // SQLITE_STATIC tells SQLite not to copy the text, so both byte arrays must stay alive and
    // unchanged until the step is done.
    const QByteArray domainText = domain.toUtf8();
    const QByteArray pathText = relativePath.toUtf8();
    sqlite3_bind_text(raw, 1, domainText.constData(), static_cast<int>(domainText.size()), SQLITE_STATIC);
    sqlite3_bind_text(raw, 2, pathText.constData(), static_cast<int>(pathText.size()), SQLITE_STATIC);
    sqlite3_bind_int(raw, 3, regularFile);
    // Only the first match is used. An error or a passed deadline also ends here and looks the
    // same as a file that is not listed.
    if (sqlite3_step(raw) != SQLITE_ROW) {
        return std::nullopt;
    }
    Entry entry;
    entry.fileID = columnText(raw, 0);
    entry.domain = domain.toString();
    entry.relativePath = relativePath.toString();
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(raw, 1));
    const auto record = parseFileRecord(QByteArrayView(blob, sqlite3_column_bytes(raw, 1)));
    // An entry with an unreadable record is still returned, marked as not intact, so a caller can
    // tell a damaged listing from an absent file; extract refuses it.
    entry.intact = record.has_value() && isFileId(entry.fileID);
    if (record) {
        entry.size = record->size;
        // The class stored with the key takes precedence, because it names the class key that
        // wrapped these bytes; the record's own class serves only when there is no key.
        entry.protectionClass = static_cast<int>(record->key ? record->key->protectionClass : record->protectionClass);
        entry.wrappedKey = record->key ? record->key->wrapped : QByteArray();
    }
    return entry;
}

std::optional<Failure> Manifest::extract(const Entry& entry, const QString& target) const
{
    // The id is tested again because the entry comes from the caller, and its first characters are
    // about to name a folder.
    if (!entry.intact || !isFileId(entry.fileID)) {
        return Failure::damaged;
    }
    // Files lie in folders named after the first two digits of their id: one beginning ab12 is
    // looked for in the folder ab.
    auto opened = Member::open(m_folder, entry.fileID.left(2) + u'/' + entry.fileID);
    if (const auto* failure = std::get_if<Failure>(&opened)) {
        return *failure == Failure::notABackup ? Failure::damaged : *failure;  // a listed file that is missing
    }
    const Member& source = std::get<Member>(opened);
    if (m_keys == nullptr) {
        return copyFile(source, target, entry.size);
    }
    const SecretBytes* classKey = m_keys->classKey(static_cast<quint32>(entry.protectionClass));
    // In an encrypted backup an entry without a key has an empty wrappedKey, which unwrapKey
    // refuses for its length, so the file is reported as damaged and not copied undecrypted.
    const auto key = classKey != nullptr ? unwrapKey(*classKey, entry.wrappedKey) : std::nullopt;
    if (!key) {
        return Failure::damaged;
    }
    // The recorded size is checked against the padded length: 20 bytes must be stored as 32, and
    // 32 bytes as 48, since padding adds at least one byte.
    return decryptFile(source, target, *key, entry.size);
}

}  // namespace quillo::backup
