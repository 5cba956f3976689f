/*
 * Checks how a backup folder is located, described and refused, using sample backups written to
 * the temporary directory. initTestCase writes the folders that several tests share, and Qt Test
 * runs it before the other slots. Tests that damage a backup or close it to reading write their
 * own under other names, so the shared ones stay intact. locate and readInfo answer with a variant
 * of a value or a Failure, and the tests check which one is held before taking it out.
 */
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "messages/backup/Backup.h"
#include "tests/messages/backup/Backups.h"
#include "tests/support/Unprivileged.h"
#include "tools/HostilePlists.h"

using namespace Qt::StringLiterals;
using quillo::backup::Failure;
using quillo::backup::Info;

// Lets a Failure be a column of test data: refusesBrokenBackups_data adds it and QFETCH reads it
// back by type.
Q_DECLARE_METATYPE(Failure)

namespace {

// Only builds a path and creates nothing, so tests can also name folders that must be missing.
// Equal names give equal paths across tests, which is why a test that changes a backup needs a
// name of its own.
QString temp(const QString& name)
{
    return QDir::temp().filePath(name);
}

quillo::tools::BackupOptions dated(double date, const QString& device)
{
    quillo::tools::BackupOptions options;
    options.date = date;
    options.deviceName = device;
    return options;
}

}  // namespace

// A slot ending in _data fills the table for the slot named without that ending, which then runs
// once per row.
class TestFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void locatesByContents_data();
    void locatesByContents();
    void refusesWhatIsNoBackup_data();
    void refusesWhatIsNoBackup();
    void readsInfo();
    void readsEncryptedInfo();
    void refusesBrokenBackups_data();
    void refusesBrokenBackups();
    void canReadNeedsBothManifests();
    void refusesUnreadableManifest();
    void findsBackupsNewestFirst();
    void findsNothingInMissingFolder();
};

void TestFolder::initTestCase()
{
    quillo::tools::writeSampleBackup(temp(u"plain"_s), quillo::testing::sampleMessages, dated(700'000'000, u"Ana"_s));
    quillo::tools::writeSampleBackup(
        temp(u"secret"_s), quillo::testing::sampleMessages, quillo::testing::encryptedOptions());
    QDir().mkpath(temp(u"parent-of-one"_s));
    quillo::tools::writeSampleBackup(temp(u"parent-of-one/00008110-001A2C3E0E12801E"_s), 10);
    // An empty neighbour: the backup beside it must be chosen by what it holds, not because it is
    // the only subfolder.
    QDir().mkpath(temp(u"parent-of-one/not-a-backup"_s));
    // Two valid backups side by side leave no single answer, so this parent has to be refused as a
    // whole.
    quillo::tools::writeSampleBackup(temp(u"parent-of-two/a"_s), 10);
    quillo::tools::writeSampleBackup(temp(u"parent-of-two/b"_s), 10);
    QDir().mkpath(temp(u"empty"_s));
    // A regular file that has a manifest's name as its content, which must not make it pass for a
    // backup.
    quillo::testing::writeBytes(temp(u"a-file"_s), "Manifest.db");
}

void TestFolder::locatesByContents_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("backup");
    QTest::newRow("the backup itself") << temp(u"plain"_s) << temp(u"plain"_s);
    QTest::newRow("a folder holding one backup, as idevicebackup2 writes")
        << temp(u"parent-of-one"_s) << temp(u"parent-of-one/00008110-001A2C3E0E12801E"_s);
    // The slash stays in the path handed to locate, which has to answer without it, since the
    // comparison is between strings and not folders.
    QTest::newRow("a trailing slash") << temp(u"plain/"_s) << temp(u"plain"_s);
}

void TestFolder::locatesByContents()
{
    QFETCH(QString, folder);
    QFETCH(QString, backup);
    const auto located = quillo::backup::locate(folder);
    // std::get throws when the variant holds the other type. QVERIFY leaves the slot on failure,
    // so this has to come first.
    QVERIFY(std::holds_alternative<QString>(located));
    QCOMPARE(std::get<QString>(located), backup);
}

void TestFolder::refusesWhatIsNoBackup_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("two backups in one folder") << temp(u"parent-of-two"_s);
    QTest::newRow("an empty folder") << temp(u"empty"_s);
    QTest::newRow("a missing folder") << temp(u"missing"_s);
    QTest::newRow("a file") << temp(u"a-file"_s);
}

// locate and readInfo must agree on each row. For the folder with two backups this means that
// readInfo does not pick one either.
void TestFolder::refusesWhatIsNoBackup()
{
    QFETCH(QString, folder);
    const auto located = quillo::backup::locate(folder);
    QVERIFY(std::holds_alternative<Failure>(located));
    QCOMPARE(std::get<Failure>(located), Failure::notABackup);
    const auto info = quillo::backup::readInfo(folder);
    QVERIFY(std::holds_alternative<Failure>(info));
    QCOMPARE(std::get<Failure>(info), Failure::notABackup);
}

void TestFolder::readsInfo()
{
    const auto read = quillo::backup::readInfo(temp(u"plain"_s));
    QVERIFY(std::holds_alternative<Info>(read));
    const Info& info = std::get<Info>(read);
    QCOMPARE(info.path, temp(u"plain"_s));
    QCOMPARE(info.deviceName, u"Ana"_s);
    // dated() sets no version, so this is the writer's default, and changing that default breaks
    // this line.
    QCOMPARE(info.productVersion, u"17.5"_s);
    // QCOMPARE allows doubles a relative difference of about one in 10^12, which is less than a
    // thousandth at this size.
    QCOMPARE(info.date, 700'000'000.0);
    QVERIFY(!info.encrypted);
    QVERIFY(quillo::backup::canRead(info.path));
}

// No password is given anywhere here: the device name and the encrypted flag must be readable
// before a backup is unlocked.
void TestFolder::readsEncryptedInfo()
{
    const auto read = quillo::backup::readInfo(temp(u"secret"_s));
    QVERIFY(std::holds_alternative<Info>(read));
    QVERIFY(std::get<Info>(read).encrypted);
    QCOMPARE(std::get<Info>(read).deviceName, u"Quillo’s iPhone"_s);
}

// The damage text steers refusesBrokenBackups: it names the folder, selects the kind of damage
// and, for the plist rows, is also the name of the file to spoil.
void TestFolder::refusesBrokenBackups_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<Failure>("failure");
    QTest::newRow("Status.plist says it did not finish") << u"unfinished"_s << Failure::unfinished;
    QTest::newRow("iOS 9: Manifest.mbdb, no Manifest.db") << u"mbdb"_s << Failure::notABackup;
    QTest::newRow("no Manifest.db") << u"no Manifest.db"_s << Failure::notABackup;
    QTest::newRow("Manifest.plist is not a property list") << u"Manifest.plist"_s << Failure::notABackup;
    QTest::newRow("Info.plist is not a property list") << u"Info.plist"_s << Failure::notABackup;
    QTest::newRow("Status.plist is not a property list") << u"Status.plist"_s << Failure::notABackup;
    QTest::newRow("Info.plist is missing") << u"no Info.plist"_s << Failure::notABackup;
    QTest::newRow("Product Version 9.3.5") << u"iOS 9"_s << Failure::notABackup;
}

void TestFolder::refusesBrokenBackups()
{
    QFETCH(QString, damage);
    QFETCH(Failure, failure);
    const QString folder = temp(u"broken "_s + damage);
    quillo::tools::BackupOptions options;
    // These two states come from the writer's options, so they are set before writing. The other
    // kinds of damage change files that must already exist.
    if (damage == u"unfinished"_s) {
        options.snapshotState = u"uploading"_s;
    } else if (damage == u"iOS 9"_s) {
        options.productVersion = u"9.3.5"_s;
    }
    quillo::tools::writeSampleBackup(folder, 10, options);
    if (damage == u"mbdb"_s) {
        QVERIFY(QFile::rename(folder + u"/Manifest.db"_s, folder + u"/Manifest.mbdb"_s));
    } else if (damage == u"no Manifest.db"_s || damage == u"no Info.plist"_s) {
        // Dropping the first three characters turns "no Info.plist" into "Info.plist". That text
        // also ends in .plist, so this branch has to stand before the next one, which would
        // overwrite a file instead of removing one.
        QVERIFY(QFile::remove(folder + u'/' + damage.mid(3)));
    } else if (damage.endsWith(u".plist"_s)) {
        // The text breaks off inside a key: it starts like an XML property list but never becomes
        // a complete one.
        quillo::testing::writeBytes(folder + u'/' + damage, "<?xml version=\"1.0\"?><plist><dict><key>");
    }
    const auto info = quillo::backup::readInfo(folder);
    QVERIFY(std::holds_alternative<Failure>(info));
    QCOMPARE(std::get<Failure>(info), failure);
}

void TestFolder::canReadNeedsBothManifests()
{
    const QString folder = temp(u"without Manifest.plist"_s);
    quillo::tools::writeSampleBackup(folder, 10);
    // Asked before and after the removal, so the later refusal can only come from the missing
    // Manifest.plist.
    QVERIFY(quillo::backup::canRead(folder));
    QVERIFY(QFile::remove(folder + u"/Manifest.plist"_s));
    QVERIFY(!quillo::backup::canRead(folder));
    QVERIFY(!quillo::backup::canRead(temp(u"a-file"_s)));
    QVERIFY(!quillo::backup::canRead(temp(u"missing"_s)));
}

// Covers a Manifest.db that may not be read and a backup folder that may not be entered. Both
// exist, so the answer has to be noAccess and not notABackup. Permission bits do not stop root,
// hence the checks run as an unprivileged user.
void TestFolder::refusesUnreadableManifest()
{
    const QString folder = temp(u"unreadable/backup"_s);
    const QString closed = temp(u"unreadable/closed"_s);
    quillo::tools::writeSampleBackup(folder, 10);
    quillo::tools::writeSampleBackup(closed, 10);
    QFile::setPermissions(folder + u"/Manifest.db"_s, QFile::WriteOwner);
    QFile::setPermissions(closed, QFile::WriteOwner);
    quillo::testing::giveToUnprivilegedUser(temp(u"unreadable"_s));
    // The owner must be able to enter the parent. Otherwise the checks would fail there and say
    // nothing about the two backups inside.
    QFile::setPermissions(temp(u"unreadable"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Generic because readInfo and locate return different variants that share only Failure.
    const auto refusedWith = [](const auto& result) {
        return std::holds_alternative<Failure>(result) && std::get<Failure>(result) == Failure::noAccess;
    };
    // The answers are joined into one bool and verified outside: QVERIFY returns without a value
    // on failure, which a lambda returning bool cannot do.
    const bool refused = quillo::testing::asUnprivilegedUser({ folder + u"/Manifest.db"_s, closed }, [&] {
        return !quillo::backup::canRead(folder) && refusedWith(quillo::backup::readInfo(folder))
            && refusedWith(quillo::backup::readInfo(closed)) && refusedWith(quillo::backup::locate(closed));
    });
    QVERIFY(refused);
}

void TestFolder::findsBackupsNewestFirst()
{
    const QString folder = temp(u"MobileSync/Backup"_s);
    // Neither the order of writing nor the order of names is the order of dates, so a list that
    // was left unsorted or sorted by name fails below.
    quillo::tools::writeSampleBackup(folder + u"/older"_s, 10, dated(600'000'000, u"Old phone"_s));
    quillo::tools::writeSampleBackup(folder + u"/newest"_s, 10, dated(760'000'000, u"New phone"_s));
    quillo::tools::writeSampleBackup(folder + u"/middle"_s, 10, dated(700'000'000, u"Work phone"_s));
    // This backup and the hostile one carry the latest dates, so either would head the list if
    // findBackups let it in.
    quillo::tools::BackupOptions unfinished = dated(770'000'000, u"Unfinished"_s);
    unfinished.snapshotState = u"uploading"_s;
    quillo::tools::writeSampleBackup(folder + u"/unfinished"_s, 10, unfinished);
    QDir().mkpath(folder + u"/stray folder"_s);
    quillo::testing::writeBytes(folder + u"/stray file"_s, "x");
    quillo::tools::writeSampleBackup(folder + u"/hostile"_s, 10, dated(780'000'000, u"Hostile"_s));
    // Arrays that each hold the next one twice double the work at every level if each reference is
    // followed. The expected answer is damaged, while a Status.plist that is no property list at
    // all gives notABackup.
    quillo::testing::writeBytes(folder + u"/hostile/Status.plist"_s, quillo::tools::sharingBinaryPlist(64));

    QStringList failures;
    for (const quillo::backup::Found& found : quillo::backup::scanBackups(folder)) {
        const auto* failure = std::get_if<Failure>(&found.result);
        // Gives "newest -" for a backup that was read and the name with the failure's number
        // otherwise, so one comparison covers order, presence and outcome.
        failures.append(QFileInfo(found.path).fileName() + u' ' + (failure ? QString::number(int(*failure)) : u"-"_s));
    }
    const auto code = [](Failure failure) { return QString::number(int(failure)); };
    // scanBackups reports refused folders too, in order of name, but leaves out the stray file.
    QCOMPARE(failures,
        QStringList({ u"hostile "_s + code(Failure::damaged), u"middle -"_s, u"newest -"_s, u"older -"_s,
            u"stray folder "_s + code(Failure::notABackup), u"unfinished "_s + code(Failure::unfinished) }));
    const QList<Info> found = quillo::backup::findBackups(folder);
    QStringList devices;
    for (const Info& info : found) {
        devices.append(info.deviceName);
    }
    QCOMPARE(devices, QStringList({ u"New phone"_s, u"Work phone"_s, u"Old phone"_s }));
    // front() needs a non-empty list, which the comparison above has established.
    QCOMPARE(found.front().path, folder + u"/newest"_s);
}

// A missing folder is no error here: it gives an empty list, just as an empty folder does.
void TestFolder::findsNothingInMissingFolder()
{
    QVERIFY(quillo::backup::findBackups(temp(u"no such folder"_s)).isEmpty());
    QVERIFY(quillo::backup::findBackups(temp(u"empty"_s)).isEmpty());
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFolder)
#include "TestFolder.moc"
