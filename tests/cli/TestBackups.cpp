/*
 * Runs the built command on made-up iPhone backups and checks its exit code, both output streams
 * and the files it leaves. Before each test, init() empties the private home and writes a live
 * history there. A test then builds a backup from a history, passes it to the command through
 * runCli(), and compares the result with fixed text or with what the same command prints for the
 * live history. Several tests also take a fingerprint of the backup before and after, to show that
 * reading leaves it unchanged.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "tests/cli/BackupRuns.h"
#include "tests/messages/backup/Backups.h"
#include "tests/support/SampleBackups.h"
#include "tests/support/SnapshotFolders.h"
#include "tools/HostilePlists.h"
#include "tools/SampleAddressBooks.h"

using namespace Qt::StringLiterals;
using quillo::testing::BackupFault;
using quillo::testing::backupFolder;
using quillo::testing::backupPassword;
using quillo::testing::backupRoot;
using quillo::testing::downloads;
using quillo::testing::entries;
using quillo::testing::fingerprint;
using quillo::testing::liveHistory;
using quillo::testing::Outcome;
using quillo::testing::PhoneBook;
using quillo::testing::runCli;
using quillo::testing::snapshotFolders;
using quillo::testing::writeBackupOf;
using quillo::testing::writeHistory;

// The data tables store and fetch their cells by metatype, which this gives BackupFault. The macro
// has to stand outside the namespaces.
Q_DECLARE_METATYPE(BackupFault)

namespace {

QString backupsFolder()
{
    return QDir::home().filePath(u"Library/Application Support/MobileSync/Backup"_s);
}

// Text that is not a JSON array gives an empty one, so a caller has to compare with a list that is
// not empty to notice bad output.
QJsonArray parsedArray(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array();
}

QStringList listedTitles(const QByteArray& json)
{
    QStringList found;
    for (const QJsonValue& conversation : parsedArray(json)) {
        // A conversation without a title still adds an empty string, so the titles keep the places
        // of their conversations.
        found.append(conversation.toObject().value(u"title"_s).toString());
    }
    return found;
}

// The phone's history, one chat per handle, the first handle's the newest.
QString writePhoneHistory()
{
    const QString phone = QDir::home().filePath(u"phone"_s);
    quillo::tools::HistoryWriter history(phone);
    qint64 date = 700000000000000000;
    for (const QString& id : { u"+819012345678"_s, u"+971501234567"_s, u"+34612345678"_s, u"+447700900123"_s }) {
        const qint64 handle = history.addHandle(id);
        // Each date is one less than the date before, so a listing with the newest first keeps the
        // order of the ids above. The id is also the text, which makes a message easy to trace to
        // its chat.
        history.addMessage({ .chat = history.addChat({ handle }), .handle = handle, .date = date--, .text = id });
    }
    return phone + u"/Library/Messages/chat.db"_s;
}

}  // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row, with init() and cleanup()
// around each row.
class TestBackups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listsAsTheLiveFolderDoes_data();
    void listsAsTheLiveFolderDoes();
    void savesFromAnEncryptedBackup();
    void namesComeFromTheBackupsBook_data();
    void namesComeFromTheBackupsBook();
    void saysWhyABackupCannotBeRead_data();
    void saysWhyABackupCannotBeRead();
    void refusesOptionsOutOfPlace_data();
    void refusesOptionsOutOfPlace();
    void listsTheBackupsFound();
    void listsNoBackupsWhenThereAreNone_data();
    void listsNoBackupsWhenThereAreNone();
};

void TestBackups::initTestCase()
{
    // A failure here makes QtTest skip the tests, so a command that was not built gives one clear
    // message and not a failure per row.
    QVERIFY2(QFileInfo(QStringLiteral(CLI_PATH)).isExecutable(), CLI_PATH);
}

void TestBackups::init()
{
    // HOME must name a throwaway folder, because all of it goes. This also removes the backups of
    // the row before, so each row builds its own.
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(downloads()));
    writeHistory();
}

void TestBackups::cleanup()
{
    // A row fails here if the command left a copied history behind, even when its own checks
    // passed.
    QCOMPARE(snapshotFolders(), QStringList());
}

// Each row pairs a command line for a backup with the same command for the live history. The rows
// move the options before, between and after the other arguments, use both "--backup FOLDER" and
// "--backup=FOLDER", and name either the backup itself or the folder that holds it.
void TestBackups::listsAsTheLiveFolderDoes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("live");
    QTest::addColumn<bool>("encrypted");

    const QString id = u"p:+33612345678"_s;
    const QStringList listing { u"list"_s, u"--json"_s };
    const QStringList printing { u"print"_s, id };
    QTest::newRow("list, option first") << QStringList { u"--backup"_s, backupRoot(), u"list"_s, u"--json"_s }
                                        << listing << false;
    QTest::newRow("list, option last") << QStringList { u"list"_s, u"--json"_s, u"--backup"_s, backupFolder() }
                                       << listing << false;
    QTest::newRow("print, option between")
        << QStringList { u"print"_s, u"--backup="_s + backupRoot(), id } << printing << false;
    QTest::newRow("list, encrypted") << QStringList { u"list"_s, u"--backup"_s, backupRoot(), u"--password-stdin"_s,
        u"--json"_s } << listing << true;
    QTest::newRow("print, encrypted") << QStringList { u"--password-stdin"_s, u"print"_s, id, u"--backup"_s,
        backupFolder() } << printing << true;
}

void TestBackups::listsAsTheLiveFolderDoes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, live);
    QFETCH(bool, encrypted);

    writeBackupOf(liveHistory(), backupFolder(), encrypted ? std::optional(backupPassword) : std::nullopt);
    const QStringList before = fingerprint(backupFolder());
    const Outcome expected = runCli(live);
    QCOMPARE(expected.code, 0);
    // Guards against two equally empty outputs passing as equal: the listing has to show "Family"
    // and the print "late". As "late" is only in the write-ahead log, the comparison below also
    // demands that the log is read from the backup.
    QVERIFY(expected.out.contains("late") || expected.out.contains("Family"));
    // The password is written to standard input on every row. The plain rows lack --password-stdin
    // and must succeed without a word on standard error all the same.
    const Outcome outcome = runCli(arguments, backupPassword + '\n');
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.out, expected.out);
    // Reading must not change the backup, and neither list nor print may leave a file in
    // Downloads.
    QCOMPARE(fingerprint(backupFolder()), before);
    QCOMPARE(entries(downloads()), QStringList());
}

void TestBackups::savesFromAnEncryptedBackup()
{
    writeBackupOf(liveHistory(), backupFolder(), backupPassword);
    // The live transcript is the measure for the saved file, which has to match it byte for byte
    // at the end.
    const Outcome live = runCli({ u"print"_s, u"p:+33612345678"_s });
    const Outcome outcome
        = runCli({ u"save"_s, u"p:+33612345678"_s, u"--json"_s, u"--backup"_s, backupRoot(), u"--password-stdin"_s },
            backupPassword + '\n');
    QCOMPARE(outcome.code, 0);
    const QString path = downloads() + u"/Quillo - +33612345678.txt"_s;
    // The count is 2 for "hello" and "late"; "dinner?" belongs to the Family chat. The arguments
    // set no range, so both ends are null.
    QCOMPARE(QJsonDocument::fromJson(outcome.out).object(),
        (QJsonObject {
            { u"path"_s, path }, { u"count"_s, 2 }, { u"from"_s, QJsonValue::Null }, { u"to"_s, QJsonValue::Null } }));
    QCOMPARE(quillo::testing::fileBytes(path), live.out);
}

void TestBackups::namesComeFromTheBackupsBook_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain") << false;
    QTest::newRow("encrypted") << true;
}

// The phone's names, its last person only in the book's log, before the files given; the Mac's
// books in the home folder would call the last one Dana Roe.
void TestBackups::namesComeFromTheBackupsBook()
{
    QFETCH(bool, encrypted);
    quillo::tools::writeSampleMacAddressBooks(QDir::homePath());
    // The backup is made from the phone's history, not from the live one that init() wrote, so
    // these four conversations can come from nowhere but the backup.
    writeBackupOf(writePhoneHistory(), backupFolder(), encrypted ? std::optional(backupPassword) : std::nullopt,
        BackupFault::none, PhoneBook::sample);
    const QString cards = QDir::home().filePath(u"cards.vcf"_s);
    // The card writes the number with spaces and the history without, so "+971 50 123 4567" has to
    // match "+971501234567". N puts the family name first, which makes "Card;Omar" the title "Omar
    // Card".
    quillo::testing::overwrite(
        cards, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Card;Omar;;;\r\nTEL:+971 50 123 4567\r\nEND:VCARD\r\n");
    const QStringList before = fingerprint(backupFolder());
    // The plain row passes --password-stdin too: a password that is not needed must cause neither
    // an error nor a message.
    const Outcome outcome
        = runCli({ u"list"_s, u"--json"_s, u"--backup"_s, backupRoot(), u"--password-stdin"_s, u"--contacts"_s, cards },
            backupPassword + '\n');
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.code, 0);
    // Hana and Lucía are named by the backup's book and Omar by the card file. The last
    // conversation keeps its number, which shows that the Mac's books were not asked.
    QCOMPARE(listedTitles(outcome.out),
        (QStringList { u"Hana Sato"_s, u"Omar Card"_s, u"Lucía Pérez"_s, u"+447700900123"_s }));
    QCOMPARE(fingerprint(backupFolder()), before);
}

// The exit code tells the kinds of failure apart: 3 for a folder that is no usable backup, 5 for a
// missing or wrong password, 1 for a damaged backup. Messages are looked for as part of standard
// error, so one row per kind holds the full sentence and the others a piece of it.
void TestBackups::saysWhyABackupCannotBeRead_data()
{
    QTest::addColumn<BackupFault>("fault");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // Each encrypted row with a fault gets the right password, so the fault itself must cause the
    // failure and not the password.
    const QByteArray right = backupPassword + '\n';
    using F = BackupFault;
    QTest::newRow("a file") << F::notABackup << false << QByteArray() << 3
                            << u"This folder isn’t an iPhone backup Quillo Export can read (iOS 10 or later).\n"_s;
    QTest::newRow("iOS 9") << F::mbdbOnly << false << QByteArray() << 3 << u"isn’t an iPhone backup"_s;
    QTest::newRow("Info.plist not a plist") << F::infoNotAPlist << true << right << 3 << u"isn’t an iPhone backup"_s;
    QTest::newRow("unfinished") << F::unfinished << false << QByteArray() << 3
                                << u"This backup didn’t finish. Make it again, then try again.\n"_s;
    QTest::newRow("no messages") << F::noMessages << true << right << 3 << u"This backup holds no messages.\n"_s;
    // In this row and the next the backup is sound and only the input is wrong: nothing at all,
    // then another word.
    QTest::newRow("no password") << F::none << true << QByteArray() << 5
                                 << u"This backup is encrypted. Enter its password.\n"_s;
    QTest::newRow("wrong password") << F::none << true << QByteArray("wrong\n") << 5
                                    << u"Wrong password for this backup. Try again.\n"_s;
    QTest::newRow("keybag record past its end")
        << F::valuePastEnd << true << right << 1 << u"This backup is damaged: its messages can’t be read.\n"_s;
    QTest::newRow("class without CLAS") << F::classWithoutClas << true << right << 1 << u"damaged"_s;
    QTest::newRow("ManifestKey does not unwrap") << F::brokenManifestKey << true << right << 1 << u"damaged"_s;
    QTest::newRow("bad padding") << F::badPadding << true << right << 1 << u"damaged"_s;
    QTest::newRow("wrong size") << F::sizeTooLarge << false << QByteArray() << 1 << u"damaged"_s;
    QTest::newRow("truncated") << F::truncated << true << right << 1 << u"damaged"_s;
}

void TestBackups::saysWhyABackupCannotBeRead()
{
    QFETCH(BackupFault, fault);
    QFETCH(bool, encrypted);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QString, message);

    writeBackupOf(liveHistory(), backupFolder(), encrypted ? std::optional(backupPassword) : std::nullopt, fault);
    // All three commands must fail alike, since each has to open the backup first. Only save and
    // print take the id of a conversation.
    for (const QString& command : { u"list"_s, u"save"_s, u"print"_s }) {
        // Plain backups get --password-stdin as well. Their input is empty and runCli() closes it,
        // so a command that reads it meets the end at once and does not wait.
        QStringList arguments { command, u"--backup"_s, backupFolder(), u"--password-stdin"_s };
        if (command != u"list"_s) {
            arguments.append(u"p:+33612345678"_s);
        }
        const Outcome outcome = runCli(arguments, input);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.out, QByteArray());
        QVERIFY2(outcome.err.contains(message), qUtf8Printable(outcome.err));
        // Checked after each command, so that a leftover snapshot is pinned on the command that
        // made it; cleanup() would only see it after the third.
        QCOMPARE(snapshotFolders(), QStringList());
    }
    // A save that fails must not leave a file behind, not even an empty one.
    QCOMPARE(entries(downloads()), QStringList());
}

void TestBackups::refusesOptionsOutOfPlace_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("backups with --backup") << QStringList { u"backups"_s, u"--backup"_s, backupRoot() }
                                           << u"The backups command has no --backup option."_s;
    QTest::newRow("--password-stdin alone")
        << QStringList { u"list"_s, u"--password-stdin"_s } << u"The --password-stdin option goes with --backup."_s;
    // A missing value and an empty one are separate cases: here the message need only mention the
    // backup, while "--backup=" in the next row has a sentence of its own.
    QTest::newRow("--backup without a folder") << QStringList { u"list"_s, u"--backup"_s } << u"backup"_s;
    QTest::newRow("--backup with an empty folder")
        << QStringList { u"list"_s, u"--backup="_s } << u"The --backup option needs a folder."_s;
    QTest::newRow("backups with an id") << QStringList { u"backups"_s, u"x"_s } << u"Unexpected argument 'x'."_s;
}

void TestBackups::refusesOptionsOutOfPlace()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // The home holds no backup at this point, so the refusal has to come from the arguments alone.
    // Code 2 marks wrong usage, apart from the codes for backups that cannot be read.
    const Outcome outcome = runCli(arguments);
    QCOMPARE(outcome.code, 2);
    QCOMPARE(outcome.out, QByteArray());
    QVERIFY2(outcome.err.contains(message), qUtf8Printable(outcome.err));
}

void TestBackups::listsTheBackupsFound()
{
    quillo::tools::BackupOptions older;
    older.deviceName = u"Ana’s iPhone"_s;
    older.productVersion = u"16.7.2"_s;
    older.date = 700000000;  // Info.plist writes whole seconds
    // Starts as a copy, so a field not set again below keeps the older backup's value.
    quillo::tools::BackupOptions newer = older;
    newer.deviceName = u"Bob"_s;
    newer.productVersion = u"17.5"_s;
    newer.date = 756000000;
    newer.password = backupPassword;
    newer.seed = 2;
    quillo::tools::writeSampleBackup(backupsFolder() + u"/older"_s, 10, older);
    quillo::tools::writeSampleBackup(backupsFolder() + u"/newer"_s, 10, newer);
    // An empty folder is no backup and must be passed over without a message.
    QVERIFY(QDir().mkpath(backupsFolder() + u"/not a backup"_s));
    // Hostile folders beside them, which once crashed the command: they are left out.
    quillo::tools::writeSampleBackup(backupsFolder() + u"/deep"_s, 10, newer);
    // Both hostile folders start as complete backups in which one plist is then replaced, so that
    // plist is the only reason to leave them out. One has its Info.plist replaced and the other
    // its Manifest.plist, so both files are covered.
    quillo::testing::writeBytes(backupsFolder() + u"/deep/Info.plist"_s, quillo::tools::nestedXmlPlist(200'000));
    quillo::tools::writeSampleBackup(backupsFolder() + u"/sharing"_s, 10, older);
    quillo::testing::writeBytes(backupsFolder() + u"/sharing/Manifest.plist"_s, quillo::tools::sharingBinaryPlist(64));

    const Outcome json = runCli({ u"backups"_s, u"--json"_s });
    QCOMPARE(json.code, 0);
    QCOMPARE(json.err, QString());
    // The newest comes first, although the older one was written first. Dates count seconds from
    // the start of 2001 in UTC, so 756000000 is midnight on 16 December 2024. The run gets no
    // password, yet has to tell that Bob's backup is encrypted.
    const QJsonArray expected {
        QJsonObject { { u"path"_s, QString(backupsFolder() + u"/newer"_s) }, { u"deviceName"_s, u"Bob"_s },
            { u"productVersion"_s, u"17.5"_s }, { u"date"_s, u"2024-12-16T00:00:00.000Z"_s },
            { u"encrypted"_s, true } },
        QJsonObject { { u"path"_s, QString(backupsFolder() + u"/older"_s) }, { u"deviceName"_s, u"Ana’s iPhone"_s },
            { u"productVersion"_s, u"16.7.2"_s }, { u"date"_s, u"2023-03-08T20:26:40.000Z"_s },
            { u"encrypted"_s, false } },
    };
    QCOMPARE(parsedArray(json.out), expected);

    const Outcome table = runCli({ u"backups"_s });
    QCOMPARE(table.code, 0);
    // Columns are as wide as their longest entry plus two blanks, counted in characters and not
    // bytes: "Ana’s iPhone" has 12, so "Bob" is filled up to 14. A plain backup leaves the
    // encrypted column blank but keeps its width, so the paths line up.
    QCOMPARE(QString::fromUtf8(table.out),
        u"Bob           17.5    Dec 16, 2024  encrypted  "_s + backupsFolder() + u"/newer\n"_s
            + u"Ana’s iPhone  16.7.2  Mar 8, 2023              "_s + backupsFolder() + u"/older\n"_s);
}

void TestBackups::listsNoBackupsWhenThereAreNone_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("no folder") << false;
    QTest::newRow("an empty folder") << true;
}

// A missing folder and an empty one must give the same answer, and neither counts as a failure.
void TestBackups::listsNoBackupsWhenThereAreNone()
{
    QFETCH(bool, folderExists);
    if (folderExists) {
        QVERIFY(QDir().mkpath(backupsFolder()));
    }
    const Outcome json = runCli({ u"backups"_s, u"--json"_s });
    QCOMPARE(json.code, 0);
    // The JSON form still prints an array, so a program reading it can parse the answer; the table
    // form prints nothing, not even a heading.
    QCOMPARE(json.out, QByteArray("[]\n"));
    const Outcome table = runCli({ u"backups"_s });
    QCOMPARE(table.code, 0);
    QCOMPARE(table.out, QByteArray());
}

// Runs the tests under QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestBackups)
#include "TestBackups.moc"
