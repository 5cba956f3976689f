/*
 * Tests what happens when a backup opens but one of its files is damaged, missing, not a regular
 * file, unlisted, or too large for the target disk. A test builds a backup with the writer, opens
 * it through openWith, looks an entry up with find and passes it to extract. find gives no entry
 * for what Manifest.db does not list; other trouble shows as a Failure from extract, which must
 * not leave a partial target behind. The writer has to be finished before the backup is opened.
 */
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

#include "tests/messages/backup/Backups.h"
#include "tests/messages/backup/DamagedBackups.h"
#include "tests/support/FullFileSystem.h"
#include "tests/support/Sql.h"
#include "tools/BackupWriter.h"

using namespace Qt::StringLiterals;
using namespace quillo::testing::damaged;
using quillo::backup::Failure;
using quillo::backup::Manifest;
using quillo::tools::FileDamage;
using quillo::tools::messagesDomain;
using quillo::tools::messagesPath;

Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(FileDamage)

namespace {

const QString damagedDomain = u"HomeDomain"_s;

}  // namespace

class TestDamagedFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void refusesMissingStoredFile();
    void refusesStoredFileThatIsNoFile();
    void findsNoMessagesWhereNoneAreListed();
    void refusesDamagedFileRecord();
    void fullDiskIsNoRoom_data();
    void fullDiskIsNoRoom();
};

void TestDamagedFiles::refusesDamagedFiles_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<int>("size");
    QTest::addColumn<FileDamage>("damage");
    // Plain files get four kinds of damage and encrypted ones five, each at two sizes, which makes
    // 18 rows.
    for (const bool encrypted : { false, true }) {
        // 1000 bytes end inside a block, 1024 on its edge, where a whole block of padding follows.
        for (const int size : { 1000, 1024 }) {
            const QByteArray kind = (encrypted ? "encrypted, " : "plain, ") + QByteArray::number(size) + " bytes: ";
            // Padded to blocks of 16, a file of 1000 bytes is stored as 1008, and so would one of
            // 999 or 1001. The stored length alone therefore cannot expose a Size that is off by
            // one.
            QTest::newRow(QByteArray(kind + "Size one less").constData())
                << encrypted << size << FileDamage::sizeTooSmall;
            QTest::newRow(QByteArray(kind + "Size one more").constData())
                << encrypted << size << FileDamage::sizeTooLarge;
            QTest::newRow(QByteArray(kind + "truncated").constData()) << encrypted << size << FileDamage::truncated;
            // Rounding this value up to a whole block would overflow a qint64.
            QTest::newRow(QByteArray(kind + "Size the largest qint64").constData())
                << encrypted << size << FileDamage::sizeLargest;
            // Plain files are stored without padding, so there is none to spoil.
            if (encrypted) {
                QTest::newRow(QByteArray(kind + "bad padding").constData())
                    << encrypted << size << FileDamage::badPadding;
            }
        }
    }
}

void TestDamagedFiles::refusesDamagedFiles()
{
    QFETCH(bool, encrypted);
    QFETCH(int, size);
    QFETCH(FileDamage, damage);
    const QString backup = temp(u"files "_s + QString::fromLatin1(QTest::currentDataTag()));
    auto writer = quillo::tools::startSampleBackup(
        backup, 10, encrypted ? quillo::testing::encryptedOptions(password) : quillo::tools::BackupOptions());
    const QByteArray content(size, 'q');
    // An intact file with the same content next to the damaged one: extracting it first shows that
    // the backup works and that the damage stays with its own entry.
    writer->addFile(damagedDomain, u"Library/Good.bin"_s, content);
    writer->addFile(damagedDomain, u"Library/Damaged.bin"_s, content, 3, damage);
    writer->finish();
    const QString work = quillo::testing::workFolder(u"work"_s);
    auto opened = openWith(backup, password, work);
    // The damage does not stop the backup from opening; it comes to light when the file is
    // extracted.
    QVERIFY(std::holds_alternative<std::unique_ptr<Manifest>>(opened));
    const auto& manifest = std::get<std::unique_ptr<Manifest>>(opened);
    QCOMPARE(manifest->extract(*manifest->find(damagedDomain, u"Library/Good.bin"_s), work + u"/good"_s), std::nullopt);
    QCOMPARE(quillo::testing::fileBytes(work + u"/good"_s), content);
    const auto entry = manifest->find(damagedDomain, u"Library/Damaged.bin"_s);
    QVERIFY(entry);
    QCOMPARE(manifest->extract(*entry, work + u"/damaged"_s), Failure::damaged);
    // Some damage shows only after bytes have been read, yet the target must not exist after a
    // failure.
    QVERIFY(!QFileInfo::exists(work + u"/damaged"_s));
}

void TestDamagedFiles::refusesMissingStoredFile()
{
    for (const bool encrypted : { false, true }) {
        const QString backup = temp(encrypted ? u"missing file, encrypted"_s : u"missing file"_s);
        auto writer = quillo::tools::startSampleBackup(
            backup, 10, encrypted ? quillo::testing::encryptedOptions(password) : quillo::tools::BackupOptions());
        // Only the stored bytes are removed. The file stays listed, so find below still gives an
        // entry, and the loss shows in extract.
        QVERIFY(QFile::remove(writer->storedPath(messagesDomain, messagesPath)));
        writer->finish();
        const QString work = quillo::testing::workFolder(u"work"_s);
        auto opened = openWith(backup, password, work);
        QVERIFY(std::holds_alternative<std::unique_ptr<Manifest>>(opened));
        const auto& manifest = std::get<std::unique_ptr<Manifest>>(opened);
        QCOMPARE(
            manifest->extract(*manifest->find(messagesDomain, messagesPath), work + u"/chat.db"_s), Failure::damaged);
        QVERIFY(!QFileInfo::exists(work + u"/chat.db"_s));
    }
}

// A stored file that is not a regular file (here a FIFO, whose open would wait for a writer for
// good) is refused, not read.
void TestDamagedFiles::refusesStoredFileThatIsNoFile()
{
    const QString backup = temp(u"fifo"_s);
    auto writer = quillo::tools::startSampleBackup(backup, 10, quillo::tools::BackupOptions());
    const QString stored = writer->storedPath(messagesDomain, messagesPath);
    // The regular file has to go first, as mkfifo fails on a path that exists.
    QVERIFY(QFile::remove(stored));
    QCOMPARE(::mkfifo(QFile::encodeName(stored).constData(), 0600), 0);
    writer->finish();
    const QString work = quillo::testing::workFolder(u"work"_s);
    auto opened = openWith(backup, password, work);
    QVERIFY(std::holds_alternative<std::unique_ptr<Manifest>>(opened));
    const auto& manifest = std::get<std::unique_ptr<Manifest>>(opened);
    QCOMPARE(manifest->extract(*manifest->find(messagesDomain, messagesPath), work + u"/chat.db"_s), Failure::damaged);
    QVERIFY(!QFileInfo::exists(work + u"/chat.db"_s));
}

void TestDamagedFiles::findsNoMessagesWhereNoneAreListed()
{
    const QString backup = temp(u"no messages"_s);
    {
        // finish() is not called here: the end of the block ends the writer before the backup is
        // opened.
        quillo::tools::BackupWriter writer(backup, quillo::testing::encryptedOptions(password));
        // Near misses for the look-up: a folder, the right path in another domain, and a path that
        // merely begins like the one wanted. Both domain and path have to match in full.
        writer.addDirectory(u"HomeDomain"_s, u"Library/SMS"_s);
        writer.addFile(u"AppDomain-com.example.notes"_s, messagesPath, "not the messages");
        writer.addFile(u"HomeDomain"_s, u"Library/SMS/sms.db-wal"_s, "a companion alone");
    }
    const QString work = quillo::testing::workFolder(u"work"_s);
    auto opened = openWith(backup, password, work);
    QVERIFY(std::holds_alternative<std::unique_ptr<Manifest>>(opened));
    const auto& manifest = std::get<std::unique_ptr<Manifest>>(opened);
    QCOMPARE(manifest->find(messagesDomain, messagesPath), std::nullopt);
    // The messages' computed name holds a file, but Manifest.db does not list it there.
    const QString computed = backup + u"/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28"_s;
    QVERIFY(QDir().mkpath(QFileInfo(computed).path()));
    quillo::testing::writeBytes(computed, "stray");
    // A look-up goes by what Manifest.db lists, not by what happens to lie in the backup folder.
    QCOMPARE(manifest->find(messagesDomain, messagesPath), std::nullopt);
}

void TestDamagedFiles::refusesDamagedFileRecord()
{
    const QString backup = temp(u"damaged record"_s);
    quillo::tools::writeSampleBackup(backup, 10);
    // The first statement replaces a file's record with a few bytes. The second makes a fileID a
    // relative path, which would lead out of the backup folder if it were joined to it.
    QVERIFY(quillo::testing::execute(backup + u"/Manifest.db"_s,
        u"UPDATE Files SET file = x'62706c6973743030d4' WHERE relativePath = 'Library/SMS/sms.db';"
        "UPDATE Files SET fileID = '../../../etc/passwd' WHERE relativePath LIKE '%IMG_0001.JPG'"_s));
    const QString work = quillo::testing::workFolder(u"work"_s);
    auto opened = openWith(backup, password, work);
    QVERIFY(std::holds_alternative<std::unique_ptr<Manifest>>(opened));
    const auto& manifest = std::get<std::unique_ptr<Manifest>>(opened);
    for (const auto& [domain, path] : { std::pair(messagesDomain, messagesPath),
             std::pair(u"CameraRollDomain"_s, u"Media/DCIM/100APPLE/IMG_0001.JPG"_s) }) {
        const auto entry = manifest->find(domain, path);
        QVERIFY(entry);
        // A listed file with an unusable record is still found, but marked as not intact. This
        // keeps it apart from a file that is not listed, for which find gives std::nullopt.
        QVERIFY(!entry->intact);
        QCOMPARE(manifest->extract(*entry, work + u"/out"_s), Failure::damaged);
        QVERIFY(!QFileInfo::exists(work + u"/out"_s));
    }
}

void TestDamagedFiles::fullDiskIsNoRoom_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain: copied") << false;
    QTest::newRow("encrypted: decrypted") << true;
}

// A file system that fills up during an extraction: one of 64 KiB in place of the target's folder.
void TestDamagedFiles::fullDiskIsNoRoom()
{
    QFETCH(bool, encrypted);
    const QString backup = temp(u"full disk "_s + QString::fromLatin1(QTest::currentDataTag()));
    quillo::tools::writeSampleBackup(
        backup, 10, encrypted ? quillo::testing::encryptedOptions(password) : quillo::tools::BackupOptions());
    const QString work = quillo::testing::workFolder(u"work"_s);
    auto opened = openWith(backup, password, work);
    QVERIFY(std::holds_alternative<std::unique_ptr<Manifest>>(opened));
    const auto entry = std::get<std::unique_ptr<Manifest>>(opened)->find(messagesDomain, messagesPath);
    // The file has to be larger than the 65,536 bytes of the small file system, or it would fit
    // and nothing would fail.
    QVERIFY(entry && entry->size > 64 * 1024);
    // A sub-folder of its own, so that mounting over it does not hide what the open Manifest keeps
    // in the work folder.
    const QString full = work + u"/full"_s;
    QVERIFY(QDir().mkpath(full));
    // The target is checked inside the lambda, while the small file system is still in place. The
    // lambda returns a bool because a QVERIFY in it would leave only the lambda, not the test.
    const std::optional<bool> refused = quillo::testing::onSmallFileSystem(full, [&] {
        const auto failure = std::get<std::unique_ptr<Manifest>>(opened)->extract(*entry, full + u"/chat.db"_s);
        return failure == Failure::noRoom && !QFileInfo::exists(full + u"/chat.db"_s);
    });
    // No value means that the file system could not be mounted, which skips the row; false means
    // that it was mounted and the extraction did not behave as expected.
    if (!refused) {
        QSKIP("mounting a small file system needs root");
    }
    QVERIFY(*refused);
}

QTEST_GUILESS_MAIN(TestDamagedFiles)
#include "TestDamagedFiles.moc"
