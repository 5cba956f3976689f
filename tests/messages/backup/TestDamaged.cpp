#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QtEndian>

#include <plist/plist.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <limits>

#include "messages/BackupSource.h"
#include "messages/SnapshotDirectory.h"
#include "messages/backup/Backup.h"
#include "tests/messages/backup/Backups.h"
#include "tests/support/FullFileSystem.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Sql.h"
#include "tools/BackupPlists.h"
#include "tools/HostilePlists.h"

using namespace Qt::StringLiterals;
using quillo::backup::Failure;
using quillo::backup::Keys;
using quillo::backup::Manifest;
using quillo::tools::BagDamage;
using quillo::tools::FileDamage;
using quillo::tools::messagesDomain;
using quillo::tools::messagesPath;

using quillo::MessagesError;
using Craft = std::function<void(const QString& backup)>;

Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(BagDamage)
Q_DECLARE_METATYPE(FileDamage)
Q_DECLARE_METATYPE(MessagesError)
Q_DECLARE_METATYPE(Craft)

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

// What a load of `backup` answers through the source a store reads it with: the first failure of
// its check and of filling a snapshot directory, which is gone again when this returns.
std::optional<MessagesError> loadFailure(const QString& backup)
{
    quillo::BackupSource source(backup);
    source.givePassword(password);
    const auto interrupter = std::make_shared<quillo::database::Interrupter>();
    if (const auto failure = source.check(interrupter)) {
        return failure;
    }
    auto made = quillo::SnapshotDirectory::make(quillo::temporaryDirectory());
    if (!std::holds_alternative<quillo::SnapshotDirectory>(made)) {
        return MessagesError::openFailed;
    }
    return source.fill(std::get<quillo::SnapshotDirectory>(made), interrupter);
}

QString storedPath(const QString& backup, const QString& relativePath)
{
    const QString id = quillo::tools::BackupWriter::fileId(messagesDomain, relativePath);
    return backup + u'/' + id.left(2) + u'/' + id;
}

Craft replace(const QString& name, const QByteArray& bytes)
{
    return [=](const QString& backup) { quillo::testing::writeBytes(backup + u'/' + name, bytes); };
}

// A file of `bytes` bytes that uses no disk.
Craft sparse(const QString& name, qint64 bytes)
{
    return [=](const QString& backup) { QVERIFY(QFile::resize(backup + u'/' + name, bytes)); };
}

Craft fifo(const QString& name)
{
    return [=](const QString& backup) {
        QVERIFY(QFile::remove(backup + u'/' + name));
        QCOMPARE(::mkfifo(QFile::encodeName(backup + u'/' + name).constData(), 0600), 0);
    };
}

// `inside` (a path in the backup) becomes a symbolic link to `target`; with no target, to what it
// held, moved out of the backup.
Craft link(const std::function<QString(const QString& backup)>& inside, const QString& target = {})
{
    return [=](const QString& backup) {
        const QString path = inside(backup);
        const QString outside = target.isEmpty() ? backup + u" outside"_s : target;
        QVERIFY(target.isEmpty() ? QDir().rename(path, outside) : QFile::remove(path));
        QVERIFY(QFile::link(outside, path));
    };
}

Craft linkMember(const QString& name, const QString& target = {})
{
    return link([=](const QString& backup) -> QString { return backup + u'/' + name; }, target);
}

// Puts `record` in the `file` column of the plain backup's file at `path`.
bool setRecord(const QString& backup, const QString& path, const QByteArray& record)
{
    return quillo::testing::execute(backup + u"/Manifest.db"_s,
        u"UPDATE Files SET file = x'%1' WHERE relativePath = '%2'"_s.arg(QString::fromLatin1(record.toHex()), path));
}

// Sets the Size that the `file` records of the plain backup's files at `paths` claim.
Craft claimSizes(const QStringList& paths, const QList<qint64>& sizes)
{
    return [=](const QString& backup) {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            QVERIFY(setRecord(backup, paths[i],
                quillo::tools::fileArchive({ paths[i], sizes[i], 3, false, 1000, 7e8, std::nullopt })));
        }
    };
}

Craft replaceRecord(const QByteArray& record)
{
    return [=](const QString& backup) { QVERIFY(setRecord(backup, messagesPath, record)); };
}

// Sets the keybag's header record `tag` (ITER, DPIC) of the encrypted backup to `value`.
Craft askIterations(const char* tag, quint32 value)
{
    return [=](const QString& backup) {
        const QString path = backup + u"/Manifest.plist"_s;
        const QByteArray bytes = quillo::testing::fileBytes(path);
        plist_t root = nullptr;
        plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        plist_t node = plist_dict_get_item(root, "BackupKeyBag");
        char* data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        QByteArray bag(data, static_cast<qsizetype>(length));
        std::free(data);
        qToBigEndian(value, bag.data() + bag.indexOf(tag) + 8);  // after the tag and its length
        plist_set_data_val(node, bag.constData(), static_cast<uint64_t>(bag.size()));
        char* out = nullptr;
        uint32_t outLength = 0;
        plist_to_bin(root, &out, &outLength);
        quillo::testing::writeBytes(path, QByteArray(out, outLength));
        std::free(out);
        plist_free(root);
    };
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
    void refusesForeignManifestSchema_data();
    void refusesForeignManifestSchema();
    void refusesWhatIsNoBackup_data();
    void refusesWhatIsNoBackup();
    void refusesHostileBackups_data();
    void refusesHostileBackups();
    void readsABackupFolderThatIsALink();
    void fullDiskIsNoRoom_data();
    void fullDiskIsNoRoom();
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
            QTest::newRow(QByteArray(kind + "Size the largest qint64").constData())
                << encrypted << size << FileDamage::sizeLargest;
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

void TestDamaged::refusesForeignManifestSchema_data()
{
    QTest::addColumn<QString>("statements");
    QTest::newRow("Files a view of an endless query")
        << u"ALTER TABLE Files RENAME TO Kept; CREATE VIEW Files AS SELECT * FROM Kept WHERE (WITH RECURSIVE "
           "r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r) > 0;"_s;
    QTest::newRow("Files a virtual table")
        << u"DROP TABLE Files; CREATE VIRTUAL TABLE Files USING fts5(fileID, domain, relativePath, flags, file);"_s;
}

// Whoever made the backup chose Manifest.db's schema: a view or a virtual table in the place of
// Files would run its own SQL or module at every look-up.
void TestDamaged::refusesForeignManifestSchema()
{
    QFETCH(QString, statements);
    const QString backup = temp(u"manifest "_s + QString::fromLatin1(QTest::currentDataTag()));
    quillo::tools::writeSampleBackup(backup, 10, quillo::tools::BackupOptions());
    QVERIFY(quillo::testing::execute(backup + u"/Manifest.db"_s, statements));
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

// Backups as an attacker makes them, by class: each ends by itself, soon, as a damaged backup,
// without reading past a bound or outside the backup, and leaves no snapshot behind.
void TestDamaged::refusesHostileBackups_data()
{
    using namespace quillo::tools;
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<Craft>("craft");
    const QString info = u"Info.plist"_s;
    const QString manifest = u"Manifest.plist"_s;
    const QString status = u"Status.plist"_s;
    const auto messages = [](const QString& backup) { return storedPath(backup, messagesPath); };
    const auto messagesFolder
        = [](const QString& backup) { return QFileInfo(storedPath(backup, messagesPath)).path(); };

    QTest::newRow("Info.plist: XML arrays nested 200,000 deep") << false << replace(info, nestedXmlPlist(200'000));
    QTest::newRow("Manifest.plist: binary arrays nested 200,000 deep")
        << false << replace(manifest, nestedBinaryPlist(200'000));
    QTest::newRow("Info.plist: 64 binary arrays each holding the next one twice")
        << false << replace(info, sharingBinaryPlist(64));
    QTest::newRow("Manifest.plist: one 1 MB data referred to 100 times")
        << false << replace(manifest, sharedDataBinaryPlist(1 << 20, 100));
    QTest::newRow("Status.plist: a binary array holding itself") << false << replace(status, selfHoldingBinaryPlist());
    QTest::newRow("Status.plist: XML arrays nested 20 deep") << false << replace(status, nestedXmlPlist(20));
    QTest::newRow("Status.plist: a sparse 4 GB file") << false << sparse(status, qint64(4) << 30);
    QTest::newRow("Info.plist: a FIFO") << false << fifo(info);
    QTest::newRow("the messages' file record: 64 arrays each holding the next one twice")
        << false << replaceRecord(sharingBinaryPlist(64));
    QTest::newRow("the messages' file record: arrays nested 100,000 deep")
        << false << replaceRecord(nestedBinaryPlist(100'000));

    QTest::newRow("Manifest.db: a symbolic link to a database outside") << false << linkMember(u"Manifest.db"_s);
    QTest::newRow("Manifest.plist: a symbolic link to /dev/zero") << false << linkMember(manifest, u"/dev/zero"_s);
    QTest::newRow("sms.db: a symbolic link to a database outside") << false << link(messages);
    QTest::newRow("sms.db: a symbolic link to /dev/tty") << false << link(messages, u"/dev/tty"_s);
    QTest::newRow("sms.db: its folder a symbolic link out of the backup") << false << link(messagesFolder);

    QTest::newRow("sms.db: a Size of the largest qint64")
        << false << claimSizes({ messagesPath }, { std::numeric_limits<qint64>::max() });
    QTest::newRow("the phone's book: sizes that wrap to 1,000 when summed")
        << false
        << claimSizes({ phoneBookPath, phoneBookPath + u"-wal"_s, phoneBookPath + u"-shm"_s },
               { std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), 1002 });

    QTest::newRow("a keybag asking DPIC 2^31-1") << true << askIterations("DPIC", 0x7fffffff);
    QTest::newRow("a keybag asking ITER 2^31-1") << true << askIterations("ITER", 0x7fffffff);
    QTest::newRow("a keybag asking DPIC 0") << true << askIterations("DPIC", 0);
}

void TestDamaged::refusesHostileBackups()
{
    QFETCH(bool, encrypted);
    QFETCH(Craft, craft);
    const QString backup = temp(u"hostile "_s + QString::fromLatin1(QTest::currentDataTag()));
    quillo::tools::writeSampleBackup(
        backup, 10, encrypted ? quillo::testing::encryptedOptions(password) : quillo::tools::BackupOptions());
    craft(backup);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(loadFailure(backup), MessagesError::damaged);
    QCOMPARE(quillo::testing::snapshotFolders(), QStringList());
}

// Only what lies inside the backup folder may not be a link: the folder itself, or one above it,
// may be one (a backup kept on another disk).
void TestDamaged::readsABackupFolderThatIsALink()
{
    const QString backup = temp(u"kept elsewhere/00008110-001A2C3E0E12801E"_s);
    quillo::tools::writeSampleBackup(backup, 10, quillo::testing::encryptedOptions(password));
    QVERIFY(QFile::link(backup, temp(u"linked backup"_s)));
    QVERIFY(QFile::link(temp(u"kept elsewhere"_s), temp(u"linked parent"_s)));
    QCOMPARE(loadFailure(temp(u"linked backup"_s)), std::nullopt);
    QCOMPARE(loadFailure(temp(u"linked parent/00008110-001A2C3E0E12801E"_s)), std::nullopt);
    QCOMPARE(quillo::testing::snapshotFolders(), QStringList());
}

void TestDamaged::fullDiskIsNoRoom_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain: copied") << false;
    QTest::newRow("encrypted: decrypted") << true;
}

// A file system that fills up during an extraction: one of 64 KiB in place of the target's folder.
void TestDamaged::fullDiskIsNoRoom()
{
    QFETCH(bool, encrypted);
    const QString backup = temp(u"full disk "_s + QString::fromLatin1(QTest::currentDataTag()));
    quillo::tools::writeSampleBackup(
        backup, 10, encrypted ? quillo::testing::encryptedOptions(password) : quillo::tools::BackupOptions());
    const QString work = quillo::testing::workFolder(u"work"_s);
    auto opened = openWith(backup, password, work);
    QVERIFY(std::holds_alternative<std::unique_ptr<Manifest>>(opened));
    const auto entry = std::get<std::unique_ptr<Manifest>>(opened)->find(messagesDomain, messagesPath);
    QVERIFY(entry && entry->size > 64 * 1024);
    const QString full = work + u"/full"_s;
    QVERIFY(QDir().mkpath(full));
    const std::optional<bool> refused = quillo::testing::onSmallFileSystem(full, [&] {
        const auto failure = std::get<std::unique_ptr<Manifest>>(opened)->extract(*entry, full + u"/chat.db"_s);
        return failure == Failure::noRoom && !QFileInfo::exists(full + u"/chat.db"_s);
    });
    if (!refused) {
        QSKIP("mounting a small file system needs root");
    }
    QVERIFY(*refused);
}

QTEST_GUILESS_MAIN(TestDamaged)
#include "TestDamaged.moc"
