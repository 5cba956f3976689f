/*
 * Writes a phone backup folder: content files named by hash, a Manifest.db listing them, and the
 * property lists. The constructor opens the database and a transaction, adding a file stores its
 * content and then its row, and finish commits, encrypts the manifest if asked and calls
 * writePlists. Entries and requested damage must come before finish, which closes the database and
 * reads the damage settings. Keys and salts derive from the seed in the options.
 */
#include "tools/BackupWriter.h"

#include <limits>
#include <stdexcept>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sqlite3.h>

#include "tools/BackupCrypto.h"
#include "tools/BackupPlists.h"
#include "tools/Random.h"
#include "tools/Statement.h"

namespace quillo::tools {

namespace {

constexpr int fileFlag = 1;
constexpr int directoryFlag = 2;
// The class whose key wraps the manifest's own key; it must lie within 1 to classCount.
constexpr quint32 manifestClass = 4;
constexpr quint32 classCount = 11;

// Little-endian, unlike the numbers in the key bag: class 4 gives 04 00 00 00, then the wrapped
// key.
QByteArray keyWithClass(quint32 protectionClass, const QByteArray& wrapped)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(protectionClass, bytes.data());
    return bytes + wrapped;
}

}  // namespace

BackupWriter::BackupWriter(const QString& folder, BackupOptions options)
    : m_folder(QDir(folder).absolutePath())
    , m_options(std::move(options))
{
    // An existing Manifest.db is refused, so an earlier backup is not added to or overwritten.
    if (!QDir().mkpath(m_folder) || QFileInfo::exists(m_folder + QStringLiteral("/Manifest.db"))) {
        throw std::runtime_error("cannot make a new backup folder");
    }
    // An encrypted backup collects its rows under another name, because finish can encrypt the
    // database only once it is complete.
    m_plainManifest = m_folder + (encrypted() ? QStringLiteral("/Manifest.db.plain") : QStringLiteral("/Manifest.db"));
    if (sqlite3_open(QFile::encodeName(m_plainManifest).constData(), &m_db) != SQLITE_OK) {
        throw std::runtime_error("cannot create Manifest.db");
    }
    // The closing BEGIN puts all later inserts into one transaction, which finish commits, so rows
    // do not each cost a commit.
    execute(m_db,
        "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB);"
        "CREATE INDEX FilesDomainIdx ON Files(domain);"
        "CREATE INDEX FilesRelativePathIdx ON Files(relativePath);"
        "CREATE INDEX FilesFlagsIdx ON Files(flags);"
        "CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);"
        "BEGIN",
        "cannot create Manifest.db's tables");
    // Salts and class keys are drawn in a fixed order, also for a plain backup; changing the order
    // changes every key after it.
    Random random(hashOf(m_options.seed, 0x6b6579, 0));
    m_salt = randomBytes(random, 20);
    m_doubleSalt = randomBytes(random, 20);
    for (quint32 protectionClass = 1; protectionClass <= classCount; ++protectionClass) {
        m_classKeys[protectionClass] = randomBytes(random, 32);
    }
}

// Completes a backup the caller did not finish. Exceptions stop here, since one leaving a
// destructor would end the program.
BackupWriter::~BackupWriter()
{
    if (!m_finished) {
        try {
            finish();
        } catch (const std::exception&) {
            // Closes the database if the commit failed. After a later failure m_db is already
            // null, which sqlite3_close ignores.
            sqlite3_close(m_db);
        }
    }
}

// The name is the SHA-1 in hex of domain, hyphen and path, such as
// "HomeDomain-Library/SMS/sms.db", so one file gets the same name in any backup.
QString BackupWriter::fileId(const QString& domain, const QString& relativePath)
{
    const QByteArray name = (domain + u'-' + relativePath).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex());
}

// The first two hex digits name the subfolder, which spreads the files over at most 256 folders.
QString BackupWriter::storedPath(const QString& domain, const QString& relativePath) const
{
    const QString id = fileId(domain, relativePath);
    return m_folder + u'/' + id.left(2) + u'/' + id;
}

QString BackupWriter::addFile(const QString& domain, const QString& relativePath, const QByteArray& content,
    quint32 protectionClass, FileDamage damage)
{
    // Goes through a temporary file so that content from memory and from disk is stored by the
    // same code.
    const QString source = m_folder + QStringLiteral("/content.tmp");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        throw std::runtime_error("cannot write a backup file");
    }
    // Closing flushes the content, which addFileFrom then reads by path.
    file.close();
    const QString id = addFileFrom(domain, relativePath, source, protectionClass, damage);
    QFile::remove(source);
    return id;
}

QString BackupWriter::addFileFrom(const QString& domain, const QString& relativePath, const QString& source,
    quint32 protectionClass, FileDamage damage)
{
    const QString id = fileId(domain, relativePath);
    const QString stored = storedPath(domain, relativePath);
    QDir().mkpath(QFileInfo(stored).path());
    // QFile::copy does not overwrite, so a file added a second time needs the old one gone; its
    // row is replaced too.
    QFile::remove(stored);
    // The plain content's size is what gets recorded, also when the stored file is longer through
    // padding.
    qint64 size = QFileInfo(source).size();
    std::optional<QByteArray> key;
    if (encrypted()) {
        // m_inode rises with each entry, so files are seeded differently and get keys of their
        // own.
        Random random(hashOf(m_options.seed, m_inode, 0x66696c65));
        const QByteArray fileKey = randomBytes(random, 32);
        // Only classes 1 to classCount have a key; at() throws for others.
        key = keyWithClass(protectionClass, wrapKey(m_classKeys.at(protectionClass), fileKey));
        encryptFile(source, stored, fileKey, damage == FileDamage::badPadding, damage == FileDamage::truncated);
    } else if (!QFile::copy(source, stored) || (damage == FileDamage::truncated && !QFile::resize(stored, size - 1))) {
        throw std::runtime_error("cannot store a backup file");
    }
    // These faults change only the recorded size, not the stored bytes. A truncated file, in turn,
    // keeps its true size in the record.
    size += damage == FileDamage::sizeTooSmall ? -1 : damage == FileDamage::sizeTooLarge ? 1 : 0;
    size = damage == FileDamage::sizeLargest ? std::numeric_limits<qint64>::max() : size;
    const FileFacts facts { relativePath, size, protectionClass, false, ++m_inode, m_options.date, key };
    // The row comes last, so content that could not be stored is not listed.
    insertRow(domain, relativePath, fileFlag, fileArchive(facts));
    return id;
}

// Directories are rows only: nothing is stored for them, and they carry no key even in an
// encrypted backup.
void BackupWriter::addDirectory(const QString& domain, const QString& relativePath)
{
    const FileFacts facts { relativePath, 0, 0, true, ++m_inode, m_options.date, std::nullopt };
    insertRow(domain, relativePath, directoryFlag, fileArchive(facts));
}

void BackupWriter::insertRow(const QString& domain, const QString& relativePath, int flags, const QByteArray& archive)
{
    sqlite3_stmt* statement = nullptr;
    // If preparing fails the statement stays null, stepping it reports misuse, and the check at
    // the end throws.
    sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO Files VALUES (?1, ?2, ?3, ?4, ?5)", -1, &statement, nullptr);
    const QByteArray id = fileId(domain, relativePath).toUtf8();
    const QByteArray domainText = domain.toUtf8();
    const QByteArray pathText = relativePath.toUtf8();
    sqlite3_bind_text(statement, 1, id.constData(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, domainText.constData(), static_cast<int>(domainText.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, pathText.constData(), static_cast<int>(pathText.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 4, flags);
    sqlite3_bind_blob(statement, 5, archive.constData(), static_cast<int>(archive.size()), SQLITE_TRANSIENT);
    const int stepped = sqlite3_step(statement);
    // Finalized before the throw, as an open statement would keep sqlite3_close from closing the
    // database.
    sqlite3_finalize(statement);
    if (stepped != SQLITE_DONE) {
        throw std::runtime_error("cannot list a file in Manifest.db");
    }
}

// Only noted here; keyBag applies it during finish. A second call replaces the first.
void BackupWriter::damageKeyBag(BagDamage damage)
{
    m_bagDamage = damage;
}

// Has an effect only if the backup is encrypted and the options ask for a manifest key.
void BackupWriter::breakManifestKey()
{
    m_brokenManifestKey = true;
}

void BackupWriter::finish()
{
    if (m_finished) {
        return;
    }
    // Set before the work, so that the destructor does not try again after a failure.
    m_finished = true;
    // Commit and close come before the encryption, which reads the database as an ordinary file
    // and needs all rows in it.
    execute(m_db, "COMMIT", "cannot commit Manifest.db");
    sqlite3_close(m_db);
    m_db = nullptr;
    QByteArray manifestKey;
    if (encrypted() && m_options.manifestKey) {
        Random random(hashOf(m_options.seed, 0x6d616e, 0));
        // The manifest is encrypted with this key even when its wrapped form is replaced by random
        // bytes, so the break lies in the key record alone.
        const QByteArray key = randomBytes(random, 32);
        const QByteArray wrapped
            = m_brokenManifestKey ? randomBytes(random, 40) : wrapKey(m_classKeys.at(manifestClass), key);
        manifestKey = keyWithClass(manifestClass, wrapped);
        encryptFile(m_plainManifest, m_folder + QStringLiteral("/Manifest.db"), key, false, false);
        QFile::remove(m_plainManifest);
    } else if (encrypted()) {
        // Without a manifest key the files are encrypted but Manifest.db stays readable, and
        // manifestKey stays empty.
        QFile::rename(m_plainManifest, m_folder + QStringLiteral("/Manifest.db"));
    }
    writePlists(manifestKey);
}

}  // namespace quillo::tools
