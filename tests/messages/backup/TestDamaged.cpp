#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

#include "messages/backup/Backup.h"
#include "tests/messages/backup/Backups.h"
#include "tests/support/Sql.h"

using namespace Qt::StringLiterals;
using quillo::backup::Failure;
using quillo::backup::Keys;
using quillo::backup::Manifest;
using quillo::tools::BagDamage;
using quillo::tools::FileDamage;
using quillo::tools::messagesDomain;
using quillo::tools::messagesPath;

Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(BagDamage)
Q_DECLARE_METATYPE(FileDamage)

namespace {

const QByteArray password = "correct horse"_ba;
const QString damagedDomain = u"HomeDomain"_s;

QString temp(const QString& name)
{
    return QDir::temp().filePath(name);
}

bool isEmptyFolder(const QString& path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

std::variant<std::unique_ptr<Manifest>, Failure> openWith(
    const QString& backup, QByteArrayView secret, const QString& work)
{
    auto keys = quillo::backup::unlock(backup, secret);
    if (const auto* failure = std::get_if<Failure>(&keys)) {
        return *failure;
    }
    return Manifest::open(backup, std::get<std::shared_ptr<const Keys>>(keys), work);
}

std::optional<Failure> openFailure(const QString& backup, QByteArrayView secret = password)
{
    const QString work = quillo::testing::workFolder(u"work"_s);
    std::optional<Failure> failure;
    if (const auto manifest = openWith(backup, secret, work); std::holds_alternative<Failure>(manifest)) {
        failure = std::get<Failure>(manifest);
    }
    if (!isEmptyFolder(work)) {
        qWarning("the work folder was left with files in it");
        return Failure::writeFailed;
    }
    return failure;
}

}  // namespace

class TestDamaged : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesWrongPassword();
    void refusesDamagedKeyBags_data();
    void refusesDamagedKeyBags();
    void refusesManifestKeyThatDoesNotUnwrap();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void refusesMissingStoredFile();
    void refusesStoredFileThatIsNoFile();
    void findsNoMessagesWhereNoneAreListed();
    void refusesDamagedFileRecord();
    void refusesDamagedManifestDb_data();
    void refusesDamagedManifestDb();
    void refusesWhatIsNoBackup_data();
    void refusesWhatIsNoBackup();
};

void TestDamaged::refusesWrongPassword()
{
    const QString secret = temp(u"wrong password"_s);
    quillo::tools::writeSampleBackup(secret, 10, quillo::testing::encryptedOptions(password));
    for (const QByteArray& wrong : { "correct horse "_ba, "Correct horse"_ba, ""_ba }) {
        const auto keys = quillo::backup::unlock(secret, wrong);
        QVERIFY(std::holds_alternative<Failure>(keys));
        QCOMPARE(std::get<Failure>(keys), Failure::wrongPassword);
    }
    QCOMPARE(openFailure(secret), std::nullopt);
}

void TestDamaged::refusesDamagedKeyBags_data()
{
    QTest::addColumn<BagDamage>("damage");
    QTest::addColumn<Failure>("withAnotherPassword");  // a bag that cannot be read is damaged whatever the password
    QTest::newRow("a value running past the end") << BagDamage::valuePastEnd << Failure::damaged;
    QTest::newRow("a WPKY of 32 bytes") << BagDamage::shortWrappedKey << Failure::damaged;
    QTest::newRow("a class record without CLAS") << BagDamage::classWithoutClas << Failure::damaged;
    QTest::newRow("one class that does not unwrap when the others do")
        << BagDamage::classUnderAnotherKey << Failure::wrongPassword;
}

void TestDamaged::refusesDamagedKeyBags()
{
    QFETCH(BagDamage, damage);
    QFETCH(Failure, withAnotherPassword);
    const QString secret = temp(u"bag "_s + QString::fromLatin1(QTest::currentDataTag()));
    auto writer = quillo::tools::startSampleBackup(secret, 10, quillo::testing::encryptedOptions(password));
    writer->damageKeyBag(damage);
    writer->finish();
    QCOMPARE(openFailure(secret), Failure::damaged);
    QCOMPARE(openFailure(secret, "another password"), withAnotherPassword);
}

void TestDamaged::refusesManifestKeyThatDoesNotUnwrap()
{
    const QString secret = temp(u"broken ManifestKey"_s);
    auto writer = quillo::tools::startSampleBackup(secret, 10, quillo::testing::encryptedOptions(password));
    writer->breakManifestKey();
    writer->finish();
    QVERIFY(std::holds_alternative<std::shared_ptr<const Keys>>(quillo::backup::unlock(secret, password)));
    QCOMPARE(openFailure(secret), Failure::damaged);
}

void TestDamaged::refusesDamagedFiles_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<int>("size");
    QTest::addColumn<FileDamage>("damage");
    for (const bool encrypted : { false, true }) {
        // 1000 bytes end inside a block, 1024 on its edge, where a whole block of padding follows.
        for (const int size : { 1000, 1024 }) {
            const QByteArray kind = (encrypted ? "encrypted, " : "plain, ") + QByteArray::number(size) + " bytes: ";
            QTest::newRow(QByteArray(kind + "Size one less").constData())
                << encrypted << size << FileDamage::sizeTooSmall;
            QTest::newRow(QByteArray(kind + "Size one more").constData())
                << encrypted << size << FileDamage::sizeTooLarge;
            QTest::newRow(QByteArray(kind + "truncated").constData()) << encrypted << size << FileDamage::truncated;
            if (encrypted) {
                QTest::newRow(QByteArray(kind + "bad padding").constData())
                    << encrypted << size << FileDamage::badPadding;
            }
        }
    }
}

void TestDamaged::refusesDamagedFiles()
{
    QFETCH(bool, encrypted);
    QFETCH(int, size);
    QFETCH(FileDamage, damage);
    const QString backup = temp(u"files "_s + QString::fromLatin1(QTest::currentDataTag()));
    auto writer = quillo::tools::startSampleBackup(
        backup, 10, encrypted ? quillo::testing::encryptedOptions(password) : quillo::tools::BackupOptions());
    const QByteArray content(size, 'q');
    writer->addFile(damagedDomain, u"Library/Good.bin"_s, content);
    writer->addFile(damagedDomain, u"Library/Damaged.bin"_s, content, 3, damage);
    writer->finish();
    const QString work = quillo::testing::workFolder(u"work"_s);
    auto opened = openWith(backup, password, work);
    QVERIFY(std::holds_alternative<std::unique_ptr<Manifest>>(opened));
    const auto& manifest = std::get<std::unique_ptr<Manifest>>(opened);
    QCOMPARE(manifest->extract(*manifest->find(damagedDomain, u"Library/Good.bin"_s), work + u"/good"_s), std::nullopt);
    QCOMPARE(quillo::testing::fileBytes(work + u"/good"_s), content);
    const auto entry = manifest->find(damagedDomain, u"Library/Damaged.bin"_s);
    QVERIFY(entry);
    QCOMPARE(manifest->extract(*entry, work + u"/damaged"_s), Failure::damaged);
    QVERIFY(!QFileInfo::exists(work + u"/damaged"_s));
}

void TestDamaged::refusesMissingStoredFile()
{
    for (const bool encrypted : { false, true }) {
        const QString backup = temp(encrypted ? u"missing file, encrypted"_s : u"missing file"_s);
        auto writer = quillo::tools::startSampleBackup(
            backup, 10, encrypted ? quillo::testing::encryptedOptions(password) : quillo::tools::BackupOptions());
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
void TestDamaged::refusesStoredFileThatIsNoFile()
{
    const QString backup = temp(u"fifo"_s);
    auto writer = quillo::tools::startSampleBackup(backup, 10, quillo::tools::BackupOptions());
    const QString stored = writer->storedPath(messagesDomain, messagesPath);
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

void TestDamaged::findsNoMessagesWhereNoneAreListed()
{
    const QString backup = temp(u"no messages"_s);
    {
        quillo::tools::BackupWriter writer(backup, quillo::testing::encryptedOptions(password));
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
    QCOMPARE(manifest->find(messagesDomain, messagesPath), std::nullopt);
}

void TestDamaged::refusesDamagedFileRecord()
{
    const QString backup = temp(u"damaged record"_s);
    quillo::tools::writeSampleBackup(backup, 10);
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
        QVERIFY(!entry->intact);
        QCOMPARE(manifest->extract(*entry, work + u"/out"_s), Failure::damaged);
        QVERIFY(!QFileInfo::exists(work + u"/out"_s));
    }
}

void TestDamaged::refusesDamagedManifestDb_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("damage");
    QTest::newRow("plain: not SQLite") << false << u"garbage"_s;
    QTest::newRow("plain: SQLite without Files") << false << u"no Files"_s;
    QTest::newRow("encrypted: a block short") << true << u"truncated"_s;
    QTest::newRow("encrypted: not a whole block") << true << u"odd length"_s;
    QTest::newRow("encrypted: empty") << true << u"empty"_s;
}

void TestDamaged::refusesDamagedManifestDb()
{
    QFETCH(bool, encrypted);
    QFETCH(QString, damage);
    const QString backup = temp(u"manifest "_s + QString::fromLatin1(QTest::currentDataTag()));
    quillo::tools::writeSampleBackup(
        backup, 10, encrypted ? quillo::testing::encryptedOptions(password) : quillo::tools::BackupOptions());
    const QString db = backup + u"/Manifest.db"_s;
    const QByteArray bytes = quillo::testing::fileBytes(db);
    if (damage == u"garbage"_s) {
        quillo::testing::writeBytes(db, QByteArray(4096, 'x'));
    } else if (damage == u"no Files"_s) {
        QVERIFY(quillo::testing::execute(db, u"DROP TABLE Files"_s));
    } else if (damage == u"truncated"_s) {
        quillo::testing::writeBytes(db, bytes.left(bytes.size() - 16));
    } else if (damage == u"odd length"_s) {
        quillo::testing::writeBytes(db, bytes.left(bytes.size() - 5));
    } else {
        quillo::testing::writeBytes(db, {});
    }
    QCOMPARE(openFailure(backup), Failure::damaged);
}

void TestDamaged::refusesWhatIsNoBackup_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("Manifest.plist not a property list") << u"Manifest.plist"_s;
    QTest::newRow("Manifest.plist missing") << u"no Manifest.plist"_s;
    QTest::newRow("the backup folder is a file") << u"file"_s;
}

void TestDamaged::refusesWhatIsNoBackup()
{
    QFETCH(QString, damage);
    const QString backup = temp(u"not "_s + QString::fromLatin1(QTest::currentDataTag()));
    if (damage == u"file"_s) {
        quillo::testing::writeBytes(backup, "Manifest.plist");
    } else {
        quillo::tools::writeSampleBackup(backup, 10, quillo::testing::encryptedOptions(password));
        QFile::remove(backup + u"/Manifest.plist"_s);
        if (damage == u"Manifest.plist"_s) {
            quillo::testing::writeBytes(backup + u"/Manifest.plist"_s, "bplist00\xd1\x01\x02");
        }
    }
    const auto keys = quillo::backup::unlock(backup, password);
    QVERIFY(std::holds_alternative<Failure>(keys));
    QCOMPARE(std::get<Failure>(keys), Failure::notABackup);
    const QString work = quillo::testing::workFolder(u"work"_s);
    const auto manifest = Manifest::open(backup, nullptr, work);
    QVERIFY(std::holds_alternative<Failure>(manifest));
    QCOMPARE(std::get<Failure>(manifest), Failure::notABackup);
    QVERIFY(isEmptyFolder(work));
}

QTEST_GUILESS_MAIN(TestDamaged)
#include "TestDamaged.moc"
