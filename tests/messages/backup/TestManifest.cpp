/*
 * Checks that files can be looked up in a backup's manifest and copied out of it, whether the
 * backup is plain or encrypted. Keys from unlock go into Manifest::open together with a work
 * folder, find turns a domain and path into an entry, and extract writes that entry's content to a
 * target. The plain backup from initTestCase is shared by most tests and is also the reference for
 * decrypted content, so no test may change it.
 */
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <sqlite3.h>

#include "messages/backup/Backup.h"
#include "tests/messages/backup/Backups.h"

using namespace Qt::StringLiterals;
using quillo::backup::Failure;
using quillo::backup::Keys;
using quillo::backup::Manifest;
using quillo::tools::messagesDomain;
using quillo::tools::messagesPath;

// Lets whole option sets be a column in decryptsEveryVariety_data.
Q_DECLARE_METATYPE(quillo::tools::BackupOptions)

namespace {

QString temp(const QString& name)
{
    return QDir::temp().filePath(name);
}

// Turns a failure into null and logs its number, so tests need only one check. Null keys are
// enough for a plain backup; for an encrypted one they lead to a failure.
std::unique_ptr<Manifest> opened(const QString& backup, std::shared_ptr<const Keys> keys, const QString& work)
{
    auto manifest = Manifest::open(backup, std::move(keys), work);
    if (const auto* failure = std::get_if<Failure>(&manifest)) {
        qWarning("Manifest::open failed with %d", static_cast<int>(*failure));
        return nullptr;
    }
    // A unique_ptr cannot be copied, and std::get on a named variant gives an lvalue, so the
    // pointer has to be moved out explicitly.
    return std::move(std::get<std::unique_ptr<Manifest>>(manifest));
}

// Null means that unlocking failed. A plain backup still gives a pointer that is not null, as
// unlocksPlainBackupToNothing checks.
std::shared_ptr<const Keys> unlocked(const QString& backup, QByteArrayView password)
{
    auto keys = quillo::backup::unlock(backup, password);
    return std::holds_alternative<Failure>(keys) ? nullptr : std::get<std::shared_ptr<const Keys>>(keys);
}

}  // namespace

class TestManifest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void findsByDomainAndPath_data();
    void findsByDomainAndPath();
    void extractsPlainFiles();
    void refusesAnExistingTarget();
    void leavesBackupUntouched();
    void removesItsCopy();
    void decryptsEveryVariety_data();
    void decryptsEveryVariety();
    void encryptedNeedsKeys();
    void unlocksPlainBackupToNothing();

private:
    // Path of the shared plain backup, written once and only read afterwards.
    QString m_plain;
};

void TestManifest::initTestCase()
{
    m_plain = temp(u"plain"_s);
    quillo::tools::writeSampleBackup(m_plain, quillo::testing::sampleMessages);
}

void TestManifest::findsByDomainAndPath_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::newRow("the messages") << messagesDomain << messagesPath << true;
    // The path alone is ambiguous here. The test also compares the file ID, which is derived from
    // domain and path, so an entry from the wrong domain fails.
    QTest::newRow("same path in another domain") << u"AppDomain-com.example.notes"_s << messagesPath << true;
    QTest::newRow("a file of another domain") << u"CameraRollDomain"_s << u"Media/DCIM/100APPLE/IMG_0001.JPG"_s << true;
    // find answers for files only, so a folder's path gives no entry.
    QTest::newRow("a directory is no file") << messagesDomain << u"Library/SMS"_s << false;
    QTest::newRow("companions not listed") << messagesDomain << u"Library/SMS/sms.db-wal"_s << false;
    QTest::newRow("the right path in the wrong domain") << u"MediaDomain"_s << messagesPath << false;
    // SQLite's LIKE ignores the case of ASCII letters by default and would find this one, so the
    // match has to be exact.
    QTest::newRow("a path is case-sensitive") << messagesDomain << u"Library/SMS/SMS.db"_s << false;
    // Pasted between quotes into a query, this text would add a condition that is true, and the
    // messages would be found. Taken as a value, it is just a domain that does not exist.
    QTest::newRow("quotes are data, not SQL") << u"HomeDomain' OR '1'='1"_s << messagesPath << false;
}

void TestManifest::findsByDomainAndPath()
{
    QFETCH(QString, domain);
    QFETCH(QString, path);
    QFETCH(bool, found);
    const auto manifest = opened(m_plain, nullptr, quillo::testing::workFolder(u"work"_s));
    QVERIFY(manifest != nullptr);
    const auto entry = manifest->find(domain, path);
    QCOMPARE(entry.has_value(), found);
    if (found) {
        QCOMPARE(entry->fileID, quillo::tools::BackupWriter::fileId(domain, path));
        QCOMPARE(entry->domain, domain);
        QCOMPARE(entry->relativePath, path);
        QVERIFY(entry->intact);
        // A stored file lies in a folder named after the first two characters of its ID, so
        // 3d0d7e… is found at 3d/3d0d7e….
        const QString stored = m_plain + u'/' + entry->fileID.left(2) + u'/' + entry->fileID;
        QCOMPARE(entry->size, QFileInfo(stored).size());
        // Only entries of encrypted backups carry a wrapped key; decryptsEveryVariety checks the
        // other side.
        QVERIFY(entry->wrappedKey.isEmpty());
    }
}

void TestManifest::extractsPlainFiles()
{
    const QString work = quillo::testing::workFolder(u"work"_s);
    const auto manifest = opened(m_plain, nullptr, work);
    QVERIFY(manifest != nullptr);
    const auto entry = manifest->find(messagesDomain, messagesPath);
    QVERIFY(entry);
    const QString target = work + u"/chat.db"_s;
    QCOMPARE(manifest->extract(*entry, target), std::nullopt);
    // The ID is spelled out instead of computed with BackupWriter::fileId, so an error in that
    // function cannot cancel itself out here.
    QCOMPARE(quillo::testing::fileBytes(target),
        quillo::testing::fileBytes(m_plain + u"/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28"_s));
    // Qt reports the current user's rights next to the owner's, hence both pairs. Being an exact
    // match, this also rules out any access for group and others.
    QCOMPARE(
        QFileInfo(target).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

// extract must create its target itself. It may not overwrite a file, write through a link or
// create a missing folder, and each attempt ends in writeFailed.
void TestManifest::refusesAnExistingTarget()
{
    const QString work = quillo::testing::workFolder(u"work"_s);
    const auto manifest = opened(m_plain, nullptr, work);
    QVERIFY(manifest != nullptr);
    const auto entry = manifest->find(messagesDomain, messagesPath);
    QVERIFY(entry);
    quillo::testing::writeBytes(work + u"/taken"_s, "mine");
    // The link dangles, because nothing exists at "elsewhere". A check that follows links would
    // call the target free, and creating it would then make a file at the other end.
    QVERIFY(QFile::link(work + u"/elsewhere"_s, work + u"/link"_s));
    QCOMPARE(manifest->extract(*entry, work + u"/taken"_s), Failure::writeFailed);
    QCOMPARE(quillo::testing::fileBytes(work + u"/taken"_s), "mine"_ba);
    QCOMPARE(manifest->extract(*entry, work + u"/link"_s), Failure::writeFailed);
    QVERIFY(!QFileInfo::exists(work + u"/elsewhere"_s));
    QCOMPARE(manifest->extract(*entry, work + u"/no such folder/chat.db"_s), Failure::writeFailed);
}

// Takes a fingerprint of both backups, goes through each reading step twice and compares. The
// second round also shows that the first left nothing behind that gets in the way.
void TestManifest::leavesBackupUntouched()
{
    const QString secret = temp(u"untouched secret"_s);
    quillo::tools::writeSampleBackup(secret, 20, quillo::testing::encryptedOptions());
    const QStringList before = quillo::testing::fingerprint(m_plain) + quillo::testing::fingerprint(secret);
    for (int round = 0; round < 2; ++round) {
        const QString work = quillo::testing::workFolder(u"work"_s);
        // Each backup is paired with its keys: none for the plain one, freshly unlocked ones for
        // the encrypted one.
        for (const auto& [backup, keys] : { std::pair(m_plain, std::shared_ptr<const Keys>()),
                 std::pair(secret, unlocked(secret, "correct horse")) }) {
            QVERIFY(quillo::backup::canRead(backup));
            QVERIFY(std::holds_alternative<quillo::backup::Info>(quillo::backup::readInfo(backup)));
            const auto manifest = opened(backup, keys, work);
            QVERIFY(manifest != nullptr);
            QCOMPARE(
                manifest->extract(*manifest->find(messagesDomain, messagesPath), work + u"/chat.db"_s), std::nullopt);
            // Both backups extract to the same path, and extract refuses a target that exists, so
            // the file has to go before the next pass.
            QFile::remove(work + u"/chat.db"_s);
        }
    }
    QCOMPARE(quillo::testing::fingerprint(m_plain) + quillo::testing::fingerprint(secret), before);
}

void TestManifest::removesItsCopy()
{
    // Manifest.db as SQLite's write-ahead log mode leaves it, which a read-only open meets with
    // companions of its own.
    const QString walBackup = temp(u"wal manifest"_s);
    quillo::tools::writeSampleBackup(walBackup, 10);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(walBackup + u"/Manifest.db"_s).constData(), &db);
    // SQLite records this mode in the database file itself, so it still holds after the connection
    // is closed and when the manifest is opened later.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    for (const QString& backup : { m_plain, walBackup }) {
        const QString work = quillo::testing::workFolder(u"work"_s);
        {
            // The manifest lives only in this inner block, so its destructor has run before the
            // folder is listed below.
            const auto manifest = opened(backup, nullptr, work);
            QVERIFY(manifest != nullptr);
            QVERIFY(manifest->find(messagesDomain, messagesPath));
            // Shows that there was a copy in the work folder; without this, the empty listing
            // afterwards would prove nothing.
            QVERIFY(QDir(work).entryList(QDir::Files).contains(u"Manifest.db"_s));
        }
        // Hidden entries and folders count as well, so companions that SQLite made next to the
        // copy must also be gone.
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

// The options carry over from row to row until they are assigned anew: the row with Manifest.db in
// the clear also keeps the zero doubleIterations set before it.
void TestManifest::decryptsEveryVariety_data()
{
    QTest::addColumn<quillo::tools::BackupOptions>("options");
    QTest::addColumn<QByteArray>("password");
    quillo::tools::BackupOptions options = quillo::testing::encryptedOptions();
    QTest::newRow("two rounds, encrypted Manifest.db") << options << "correct horse"_ba;
    options.doubleIterations = 0;
    QTest::newRow("iOS 10.0 bag: the SHA-1 round alone") << options << "correct horse"_ba;
    options.manifestKey = false;
    QTest::newRow("Manifest.db in the clear") << options << "correct horse"_ba;
    // The password is handled as bytes, so neither the multi-byte characters nor the control byte
    // may be altered on the way to the keys.
    options = quillo::testing::encryptedOptions("pâss wörd ✓ \x01"_ba);
    QTest::newRow("a password of UTF-8 and a control byte") << options << "pâss wörd ✓ \x01"_ba;
    options = quillo::testing::encryptedOptions(""_ba);
    QTest::newRow("an empty password") << options << ""_ba;
}

void TestManifest::decryptsEveryVariety()
{
    QFETCH(quillo::tools::BackupOptions, options);
    QFETCH(QByteArray, password);
    // The row's name becomes part of the folder's name, so each variety is written to a folder of
    // its own.
    const QString secret = temp(u"secret "_s + QString::fromLatin1(QTest::currentDataTag()));
    quillo::tools::writeSampleBackup(secret, quillo::testing::sampleMessages, options);
    const auto keys = unlocked(secret, password);
    QVERIFY(keys != nullptr);
    const QString work = quillo::testing::workFolder(u"work"_s);
    const auto manifest = opened(secret, keys, work);
    QVERIFY(manifest != nullptr);
    // A manifest keeps its copy under the name Manifest.db, so two that are open together need
    // separate work folders. Both backups are written with the same sampleMessages, which makes
    // their files comparable.
    const auto plainManifest = opened(m_plain, nullptr, quillo::testing::workFolder(u"plain work"_s));
    const QList<std::pair<QString, QString>> files
        = { { messagesDomain, messagesPath }, { u"HomeDomain"_s, u"Library/CallHistoryDB/CallHistory.storedata"_s },
              { u"CameraRollDomain"_s, u"Media/DCIM/100APPLE/IMG_0001.JPG"_s },
              { u"RootDomain"_s, u"Library/Caches/locationd/consolidated.db"_s } };
    for (const auto& [domain, path] : files) {
        const auto entry = manifest->find(domain, path);
        QVERIFY(entry);
        QCOMPARE(entry->wrappedKey.size(), 40);
        // File IDs differ between entries, and the plain copy gets a prefix, so no target exists
        // yet when extract is called.
        const QString target = work + u'/' + entry->fileID;
        QCOMPARE(manifest->extract(*entry, target), std::nullopt);
        const QString plainTarget = work + u"/plain-"_s + entry->fileID;
        QCOMPARE(plainManifest->extract(*plainManifest->find(domain, path), plainTarget), std::nullopt);
        QCOMPARE(quillo::testing::fileBytes(target), quillo::testing::fileBytes(plainTarget));
        // The entry's size is that of the decrypted content, so the extracted file may not carry
        // extra bytes at its end.
        QCOMPARE(QFileInfo(target).size(), entry->size);
    }
}

void TestManifest::encryptedNeedsKeys()
{
    const QString secret = temp(u"needs keys"_s);
    quillo::tools::writeSampleBackup(secret, 10, quillo::testing::encryptedOptions());
    const QString work = quillo::testing::workFolder(u"work"_s);
    // Calls open directly, because the helper would reduce the failure to null and the reason
    // matters here.
    const auto manifest = Manifest::open(secret, nullptr, work);
    QVERIFY(std::holds_alternative<Failure>(manifest));
    QCOMPARE(std::get<Failure>(manifest), Failure::needsPassword);
    // A refused open must not leave a partial or encrypted copy behind in the work folder.
    QVERIFY(QDir(work).isEmpty());
}

// A password given for a plain backup does no harm: unlock succeeds, and the keys it returns are
// accepted by open and extract, just as null is elsewhere.
void TestManifest::unlocksPlainBackupToNothing()
{
    const auto keys = unlocked(m_plain, "anything");
    QVERIFY(keys != nullptr);
    const QString work = quillo::testing::workFolder(u"work"_s);
    const auto manifest = opened(m_plain, keys, work);
    QVERIFY(manifest != nullptr);
    const auto entry = manifest->find(messagesDomain, messagesPath);
    QVERIFY(entry);
    QCOMPARE(manifest->extract(*entry, work + u"/chat.db"_s), std::nullopt);
}

QTEST_GUILESS_MAIN(TestManifest)
#include "TestManifest.moc"
