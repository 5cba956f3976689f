#pragma once

#include <map>
#include <optional>

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace quillo::tools {

// What a written backup claims and how it is encrypted.
struct BackupOptions
{
    std::optional<QByteArray> password {};  // encrypted with the real key hierarchy when set
    quint32 iterations = 10;  // ITER, the HMAC-SHA-1 round; phones write 10,000
    quint32 doubleIterations = 10;  // DPIC, the HMAC-SHA-256 round; 0 leaves DPSL and DPIC out, as iOS 10.0 did
    bool manifestKey = true;  // encrypted: Manifest.db encrypted with a ManifestKey (else kept in the clear)
    QString deviceName = QStringLiteral("Quillo’s iPhone");
    QString productVersion = QStringLiteral("17.5");
    double date = 756'000'000;  // Last Backup Date, seconds since 2001-01-01 UTC (December 2024)
    QString snapshotState = QStringLiteral("finished");  // Status.plist SnapshotState
    quint64 seed = 1;  // varies the keys, salts and identifiers
};

// Keybag faults, for tests of damaged backups.
enum class BagDamage
{
    none,
    valuePastEnd,  // the last record's length runs past the end of the bag
    shortWrappedKey,  // one class's WPKY is 32 bytes instead of 40
    classWithoutClas,  // one class record has no CLAS
    classUnderAnotherKey,  // one class's key is wrapped under a key other than the password's
};

// File faults, for tests of damaged backups.
enum class FileDamage
{
    none,
    sizeTooSmall,  // the record's Size is one byte less than the content
    sizeTooLarge,  // one byte more
    sizeLargest,  // the largest qint64
    badPadding,  // encrypted: the last block's padding is not PKCS#7
    truncated,  // the stored file lacks its last byte (plain) or block (encrypted)
};

// Writes an iPhone backup (iOS 10 and later) into a folder: the files at XX/ID, Manifest.db listing
// them, Manifest.plist (binary), Info.plist (XML) and Status.plist (binary). With a password, a
// backup keybag of eleven classes wrapped under the password's key, a key for every file wrapped
// by its class key, and Manifest.db encrypted under a ManifestKey. Failures throw
// std::runtime_error.
class BackupWriter
{
public:
    // Creates `folder` and its parents; refuses a folder that holds a Manifest.db already.
    explicit BackupWriter(const QString& folder, BackupOptions options = {});
    ~BackupWriter();  // finishes, if not yet finished
    BackupWriter(const BackupWriter&) = delete;
    BackupWriter& operator=(const BackupWriter&) = delete;

    // Adds a regular file and returns its fileID. Protection class 3 is what most files of a
    // phone have.
    QString addFile(const QString& domain, const QString& relativePath, const QByteArray& content,
        quint32 protectionClass = 3, FileDamage damage = FileDamage::none);
    // The same with the content of the file at `source`, read a block at a time.
    QString addFileFrom(const QString& domain, const QString& relativePath, const QString& source,
        quint32 protectionClass = 3, FileDamage damage = FileDamage::none);
    void addDirectory(const QString& domain, const QString& relativePath);

    void damageKeyBag(BagDamage damage);
    // Writes a ManifestKey that does not unwrap under the bag's class key.
    void breakManifestKey();

    // Writes Manifest.db (encrypted when the backup is) and the three plists. Nothing can be
    // added after this.
    void finish();

    QString folder() const { return m_folder; }
    // Where the file listed under `domain` and `relativePath` is stored.
    QString storedPath(const QString& domain, const QString& relativePath) const;
    // The lower-case hex SHA-1 of "DOMAIN-RELATIVEPATH".
    static QString fileId(const QString& domain, const QString& relativePath);

private:
    void insertRow(const QString& domain, const QString& relativePath, int flags, const QByteArray& archive);
    QByteArray keyBag() const;
    void writePlists(const QByteArray& manifestKey) const;
    bool encrypted() const { return m_options.password.has_value(); }

    QString m_folder;
    BackupOptions m_options;
    QString m_plainManifest;
    sqlite3* m_db = nullptr;
    quint64 m_inode = 1000;
    std::map<quint32, QByteArray> m_classKeys;
    QByteArray m_salt;
    QByteArray m_doubleSalt;
    BagDamage m_bagDamage = BagDamage::none;
    bool m_brokenManifestKey = false;
    bool m_finished = false;
};

}  // namespace quillo::tools
