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
#include "tests/messages/backup/Backups.h"
#include "tests/messages/backup/DamagedBackups.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Sql.h"
#include "tools/BackupPlists.h"
#include "tools/HostilePlists.h"

using namespace Qt::StringLiterals;
using namespace quillo::testing::damaged;
using quillo::tools::messagesDomain;
using quillo::tools::messagesPath;

using quillo::MessagesError;
using Craft = std::function<void(const QString& backup)>;

Q_DECLARE_METATYPE(MessagesError)
Q_DECLARE_METATYPE(Craft)

namespace {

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

class TestHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesHostileBackups_data();
    void refusesHostileBackups();
    void readsABackupFolderThatIsALink();
};

// Backups as an attacker makes them, by class: each ends by itself, soon, as a damaged backup,
// without reading past a bound or outside the backup, and leaves no snapshot behind.
void TestHostile::refusesHostileBackups_data()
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

void TestHostile::refusesHostileBackups()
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
void TestHostile::readsABackupFolderThatIsALink()
{
    const QString backup = temp(u"kept elsewhere/00008110-001A2C3E0E12801E"_s);
    quillo::tools::writeSampleBackup(backup, 10, quillo::testing::encryptedOptions(password));
    QVERIFY(QFile::link(backup, temp(u"linked backup"_s)));
    QVERIFY(QFile::link(temp(u"kept elsewhere"_s), temp(u"linked parent"_s)));
    QCOMPARE(loadFailure(temp(u"linked backup"_s)), std::nullopt);
    QCOMPARE(loadFailure(temp(u"linked parent/00008110-001A2C3E0E12801E"_s)), std::nullopt);
    QCOMPARE(quillo::testing::snapshotFolders(), QStringList());
}

QTEST_GUILESS_MAIN(TestHostile)
#include "TestHostile.moc"
