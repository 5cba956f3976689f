/*
 * Checks that a device backup, plain or encrypted, gives the same messages through BackupSource as
 * the live history does. init() rebuilds a small history in the home folder, writeBackupOf() turns
 * it into a backup, optionally with a password or a planted fault, and MessagesDB::open(source)
 * reads it through a private snapshot folder. The tests then look at the conversations, the files
 * in the snapshot, the reason for a failure, or how a password and the keys derived from it carry
 * over between loads. cleanup() requires that no snapshot folder is left. Since init() deletes the
 * home folder, the program must run with a disposable one.
 */
#include "messages/BackupSource.h"
#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/messages/backup/Backups.h"
#include "tests/support/SampleBackups.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Sql.h"
#include "tests/support/Unprivileged.h"
#include "tools/SampleAddressBooks.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using quillo::BackupSource;
using quillo::ContactNames;
using quillo::Conversation;
using quillo::MessagesDB;
using quillo::MessagesError;
using quillo::testing::BackupFault;
using quillo::testing::backupPassword;
using quillo::testing::fingerprint;
using quillo::testing::PhoneBook;
using quillo::testing::snapshotFolders;
using quillo::testing::writeBackupOf;
using quillo::tools::HistoryWriter;

// Lets these types travel in test data columns. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(BackupFault)
Q_DECLARE_METATYPE(MessagesError)
Q_DECLARE_METATYPE(PhoneBook)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// The history that MessagesDB::open() reads when it is given no source.
QString liveHistory()
{
    return QDir::home().filePath(u"Library/Messages/chat.db"_s);
}

// One level below Backup, so that tests can pass either this folder or its parent to BackupSource.
QString backupFolder()
{
    return QDir::home().filePath(u"Backup/00008110-001A2C3E0E12801E"_s);
}

// A few chats in the live folder, the last message only in chat.db-wal, as a phone leaves it.
void writeHistory()
{
    // Ann's chat ends up with two messages and Family with one. "late" has the newest date, which
    // makes it the last line of Ann's transcript.
    HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 bob = history.addHandle(u"bob@example.com"_s, u"SMS"_s);
    const qint64 withAnn = history.addChat({ ann });
    const qint64 family = history.addChat({ ann, bob }, u"Family"_s);
    history.addMessage({ .chat = withAnn, .handle = ann, .date = 700000000123456789, .text = u"hello"_s });
    history.addMessage({ .chat = family, .handle = bob, .date = 700000100000000000, .text = u"dinner?"_s });
    history.startWalTail();
    history.addMessage({ .chat = withAnn, .date = 700000200000000000, .fromMe = true, .text = u"late"_s });
}

// Joins title and count, as in "Family 1", so that one list comparison checks names, counts and
// order.
QStringList titles(const QList<Conversation>& conversations)
{
    QStringList found;
    for (const Conversation& conversation : conversations) {
        found.append(conversation.title + u' ' + QString::number(conversation.count));
    }
    return found;
}

// Gives nothing when the open succeeded, reported no failure, or failed with something other than
// a MessagesError. A comparison with an expected reason therefore fails in all three cases.
std::optional<MessagesError> failureOf(const MessagesDB::Opened& opened)
{
    if (opened.db || !opened.failure || !std::holds_alternative<MessagesError>(*opened.failure)) {
        return std::nullopt;
    }
    return std::get<MessagesError>(*opened.failure);
}

// Returns the permission bits with set-id and sticky bits. A failed stat gives 07777, which
// matches neither 0700 nor an empty group and others mask, so a missing file cannot pass a mode
// check.
mode_t modeOf(const QString& path)
{
    // The struct keyword is needed because stat is also the name of the function.
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(07777);
}

}  // namespace

class TestBackupSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each test function, and around each row of
    // those that have a _data() function.
    void init();
    void cleanup();
    void readsWhatTheLiveFolderReads_data();
    void readsWhatTheLiveFolderReads();
    void keepsTheCopiesInTheSnapshot();
    void extractsThePhoneBook_data();
    void extractsThePhoneBook();
    void leavesTheBackupUntouched_data();
    void leavesTheBackupUntouched();
    void failsWithItsReason_data();
    void failsWithItsReason();
    void foreignMessagesSchemaIsDamaged();
    void answersTheAccessTest();
    void unreadableManifestIsNoAccess();
    void derivesTheKeysOnceForConcurrentLoads();
    void refusedPasswordStandsUntilAnother();
    void keysOutliveThePassword();

private:
    // The address book is empty and is not loaded here, so a chat without a name of its own is
    // titled by its handle, such as +33612345678.
    ContactNames m_names { std::make_shared<quillo::MemoryAddressBook>() };
};

void TestBackupSource::init()
{
    // Nothing of an earlier row may survive: the history is written afresh, and a backup left
    // behind could be picked up through the parent folder.
    QVERIFY(QDir::home().removeRecursively());
    QVERIFY(QDir().mkpath(QDir::homePath()));
    writeHistory();
}

void TestBackupSource::cleanup()
{
    // Runs after the test function has returned, when its local Opened objects are gone. A folder
    // still listed here was not removed along with its database.
    QCOMPARE(snapshotFolders(), QStringList());
}

// An absent password stands for a plain backup. leavesTheBackupUntouched_data() uses the same
// rows.
void TestBackupSource::readsWhatTheLiveFolderReads_data()
{
    QTest::addColumn<std::optional<QByteArray>>("password");
    QTest::newRow("plain") << std::optional<QByteArray>();
    QTest::newRow("encrypted") << std::optional(backupPassword);
}

void TestBackupSource::readsWhatTheLiveFolderReads()
{
    QFETCH(std::optional<QByteArray>, password);
    writeBackupOf(liveHistory(), backupFolder(), password);
    BackupSource source(QDir::home().filePath(u"Backup"_s));  // the folder idevicebackup2 was given
    if (password) {
        source.givePassword(*password);
    }
    // Both databases stay open side by side, so the live result serves as the expected value for
    // the backup.
    const MessagesDB::Opened live = MessagesDB::open();
    const MessagesDB::Opened backup = MessagesDB::open(source);
    QVERIFY(live.db);
    QVERIFY2(backup.db, backup.failure ? qPrintable(QString::number(static_cast<int>(*failureOf(backup)))) : "");
    const QList<Conversation> conversations = backup.db->conversations(m_names).conversations;
    // The literal list comes first: comparing the two sources alone would also pass if both came
    // back empty.
    QCOMPARE(titles(conversations), (QStringList { u"+33612345678 2"_s, u"Family 1"_s }));
    QCOMPARE(conversations, live.db->conversations(m_names).conversations);
    const QByteArray transcript = backup.db->exportTranscript(conversations.first(), m_names, u"Me"_s).text;
    QCOMPARE(transcript, live.db->exportTranscript(conversations.first(), m_names, u"Me"_s).text);
    // "late" was written to chat.db-wal, so this line shows that the write-ahead log was carried
    // through the backup as well.
    QVERIFY(transcript.endsWith("Me: late\n"));
}

void TestBackupSource::keepsTheCopiesInTheSnapshot()
{
    writeBackupOf(liveHistory(), backupFolder(), backupPassword);
    BackupSource source(backupFolder());
    source.givePassword(backupPassword);
    const MessagesDB::Opened opened = MessagesDB::open(source);
    QVERIFY(opened.db);
    const QDir snapshot(opened.db->snapshotDirectory());
    QStringList files = snapshot.entryList(QDir::Files | QDir::Hidden);
    // SQLite makes this shared-memory file when it opens a database in WAL mode, so it must be
    // there but is not one of the copies. removeAll() returning 1 checks that and takes it off the
    // list.
    QVERIFY(files.removeAll(u"chat.db-shm"_s) == 1);
    QCOMPARE(files, (QStringList { u"chat.db"_s, u"chat.db-wal"_s }));
    QCOMPARE(snapshot.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList { u"backup"_s });
    QCOMPARE(modeOf(snapshot.filePath(u"backup"_s)), mode_t(0700));
    // The backup is encrypted, so equal fingerprints mean that the decrypted copy matches the
    // original database.
    QCOMPARE(fingerprint(snapshot.filePath(u"chat.db"_s)), fingerprint(liveHistory()));
    for (const QString& name : snapshot.entryList(QDir::Files | QDir::Hidden)) {
        // Masks out the owner's bits: 0600 leaves 0 and passes, 0644 leaves 044 and fails.
        QCOMPARE(modeOf(snapshot.filePath(name)) & 077, mode_t(0));
    }
}

// The last column tells whether the phone book should end up in the snapshot. It is false for a
// missing, truncated or badly padded book.
void TestBackupSource::extractsThePhoneBook_data()
{
    QTest::addColumn<std::optional<QByteArray>>("password");
    QTest::addColumn<PhoneBook>("book");
    QTest::addColumn<bool>("extracted");
    const std::optional<QByteArray> plain;
    QTest::newRow("plain") << plain << PhoneBook::sample << true;
    QTest::newRow("encrypted") << std::optional(backupPassword) << PhoneBook::sample << true;
    QTest::newRow("none") << std::optional(backupPassword) << PhoneBook::none << false;
    QTest::newRow("truncated, plain") << plain << PhoneBook::truncated << false;
    QTest::newRow("truncated, encrypted") << std::optional(backupPassword) << PhoneBook::truncated << false;
    QTest::newRow("bad padding") << std::optional(backupPassword) << PhoneBook::badPadding << false;
    // Extracted as it stands; reading it finds no people.
    QTest::newRow("not a database") << plain << PhoneBook::notADatabase << true;
}

// The book and the companions its backup lists go into a private folder of their own; one that
// cannot be extracted leaves nothing, and the messages open all the same.
void TestBackupSource::extractsThePhoneBook()
{
    QFETCH(std::optional<QByteArray>, password);
    QFETCH(PhoneBook, book);
    QFETCH(bool, extracted);
    writeBackupOf(liveHistory(), backupFolder(), password, BackupFault::none, book);
    BackupSource source(backupFolder());
    // A plain backup gets an empty password here and has to open all the same.
    source.givePassword(password.value_or(QByteArray()));
    const MessagesDB::Opened opened = MessagesDB::open(source);
    QVERIFY(opened.db);
    // Both chats must be listed whatever state the phone book is in.
    QCOMPARE(titles(opened.db->conversations(m_names).conversations).size(), 2);
    const QDir folder(QDir(opened.db->snapshotDirectory()).filePath(u"contacts-phone"_s));
    // The paths lie inside the snapshot, so they are good only while opened.db lives.
    const QStringList books = source.books(opened.db->snapshotDirectory()).phoneBooks;
    QCOMPARE(books, extracted ? QStringList { folder.filePath(u"AddressBook.sqlitedb"_s) } : QStringList());
    QCOMPARE(folder.exists(), extracted);
    // Without a snapshot folder there is nowhere to look, and the answer is an empty list.
    QVERIFY(source.books(QString()).phoneBooks.isEmpty());
    // The byte comparison below needs a sample book to compare with; the notADatabase row is
    // extracted but has none.
    if (!extracted || book != PhoneBook::sample) {
        return;
    }
    QCOMPARE(modeOf(folder.path()), mode_t(0700));
    const QString written = QDir::home().filePath(u"written/AddressBook.sqlitedb"_s);
    // Writes a second sample outside the backup as the expected content. This relies on the sample
    // writer giving the same bytes on each run.
    quillo::tools::writeSamplePhoneAddressBook(written);
    for (const QString& suffix : { QString(), u"-wal"_s, u"-shm"_s }) {
        QCOMPARE(quillo::testing::fileBytes(books.first() + suffix), quillo::testing::fileBytes(written + suffix));
        QCOMPARE(modeOf(books.first() + suffix) & 077, mode_t(0));
    }
}

void TestBackupSource::leavesTheBackupUntouched_data()
{
    readsWhatTheLiveFolderReads_data();
}

// Takes a fingerprint of the backup folder before and after a refused password and several loads;
// reading must not change the backup.
void TestBackupSource::leavesTheBackupUntouched()
{
    QFETCH(std::optional<QByteArray>, password);
    writeBackupOf(liveHistory(), backupFolder(), password, BackupFault::none, PhoneBook::sample);
    const QStringList before = fingerprint(backupFolder());
    // Makes sure the fingerprint covers real content, since two empty lists would also compare
    // equal.
    QVERIFY(before.size() > 5);
    BackupSource source(backupFolder());
    source.givePassword("wrong");
    const bool refused = !MessagesDB::open(source).db;
    // The same wrong password goes to both kinds: the encrypted backup must refuse it and the
    // plain one must open regardless.
    QCOMPARE(refused, password.has_value());
    source.givePassword(password.value_or(QByteArray()));
    // Each round drops its database before the next begins, so the later loads start from a new
    // snapshot with the same source.
    for (int load = 0; load < 3; ++load) {
        const MessagesDB::Opened opened = MessagesDB::open(source);
        QVERIFY(opened.db);
        QVERIFY(!opened.db->conversations(m_names).conversations.isEmpty());
    }
    QCOMPARE(fingerprint(backupFolder()), before);
}

// Each row plants one fault and names the one reason it must give. "password" is what the backup
// is written with and "given" is what the source is told; they differ just in the rows about a
// missing or wrong password.
void TestBackupSource::failsWithItsReason_data()
{
    QTest::addColumn<BackupFault>("fault");
    QTest::addColumn<std::optional<QByteArray>>("password");  // of the backup, given as written
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<MessagesError>("reason");

    const std::optional<QByteArray> plain;
    const std::optional<QByteArray> encrypted = backupPassword;
    using F = BackupFault;
    using E = MessagesError;
    QTest::newRow("a file, not a folder") << F::notABackup << plain << QByteArray() << E::notABackup;
    QTest::newRow("iOS 9") << F::mbdbOnly << plain << QByteArray() << E::notABackup;
    QTest::newRow("unfinished") << F::unfinished << plain << QByteArray() << E::unfinished;
    QTest::newRow("Info.plist is not a plist") << F::infoNotAPlist << plain << QByteArray() << E::notABackup;
    QTest::newRow("Manifest.plist is not a plist")
        << F::manifestNotAPlist << encrypted << backupPassword << E::notABackup;
    QTest::newRow("no messages, plain") << F::noMessages << plain << QByteArray() << E::noMessages;
    QTest::newRow("no messages, encrypted") << F::noMessages << encrypted << backupPassword << E::noMessages;
    QTest::newRow("no password") << F::none << encrypted << QByteArray() << E::needsPassword;
    QTest::newRow("wrong password") << F::none << encrypted << QByteArray("pass word") << E::wrongPassword;
    // Here the password is right and the key data is broken, so the reason must be damaged and not
    // wrongPassword, which would send the user back to retype it.
    QTest::newRow("keybag record past its end") << F::valuePastEnd << encrypted << backupPassword << E::damaged;
    QTest::newRow("WPKY of 32 bytes") << F::shortWrappedKey << encrypted << backupPassword << E::damaged;
    QTest::newRow("class without CLAS") << F::classWithoutClas << encrypted << backupPassword << E::damaged;
    QTest::newRow("ManifestKey does not unwrap") << F::brokenManifestKey << encrypted << backupPassword << E::damaged;
    // The message database itself is at fault from here on: a wrong size, bad padding or a cut
    // file is reported as damaged instead of giving part of the history.
    QTest::newRow("size a byte short, plain") << F::sizeTooSmall << plain << QByteArray() << E::damaged;
    QTest::newRow("size a byte over, encrypted") << F::sizeTooLarge << encrypted << backupPassword << E::damaged;
    QTest::newRow("bad padding") << F::badPadding << encrypted << backupPassword << E::damaged;
    QTest::newRow("truncated, plain") << F::truncated << plain << QByteArray() << E::damaged;
    QTest::newRow("truncated, encrypted") << F::truncated << encrypted << backupPassword << E::damaged;
}

void TestBackupSource::failsWithItsReason()
{
    QFETCH(BackupFault, fault);
    QFETCH(std::optional<QByteArray>, password);
    QFETCH(QByteArray, given);
    QFETCH(MessagesError, reason);

    writeBackupOf(liveHistory(), backupFolder(), password, fault);
    BackupSource source(backupFolder());
    // An empty "given" means that givePassword() is not called at all, which is how the
    // needsPassword row comes about.
    if (!given.isEmpty()) {
        source.givePassword(given);
    }
    QCOMPARE(failureOf(MessagesDB::open(source)), std::optional(reason));
    // A failed load must not leave state in the source that changes the next answer.
    QCOMPARE(failureOf(MessagesDB::open(source)), std::optional(reason));  // and again, the same
}

// The backup's sms.db is one of its files: a view in the place of a table the store reads makes
// the backup damaged, where the live folder's history does not open.
void TestBackupSource::foreignMessagesSchemaIsDamaged()
{
    // The view returns the same rows under the same name, so what differs is the kind of object, a
    // view where a table is expected.
    QVERIFY(quillo::testing::execute(
        liveHistory(), u"ALTER TABLE handle RENAME TO kept; CREATE VIEW handle AS SELECT * FROM kept;"_s));
    writeBackupOf(liveHistory(), backupFolder());
    QCOMPARE(failureOf(MessagesDB::open(BackupSource(backupFolder()))), std::optional(MessagesError::damaged));
    QCOMPARE(failureOf(MessagesDB::open()), std::optional(MessagesError::openFailed));
}

// The backup is encrypted and no password is given, so hasAccess() must answer without one. It
// accepts the backup folder or its parent and refuses a folder that does not exist.
void TestBackupSource::answersTheAccessTest()
{
    writeBackupOf(liveHistory(), backupFolder(), backupPassword);
    QVERIFY(BackupSource(backupFolder()).hasAccess());
    QVERIFY(BackupSource(QDir::home().filePath(u"Backup"_s)).hasAccess());
    QVERIFY(!BackupSource(QDir::home().filePath(u"Missing"_s)).hasAccess());
    QVERIFY(!BackupSource(backupFolder()).awaitsAccess());
}

// Opens the backup as a user without privileges, because root reads a file whatever its mode bits
// say.
void TestBackupSource::unreadableManifestIsNoAccess()
{
    writeBackupOf(liveHistory(), backupFolder());
    const QString manifest = backupFolder() + u"/Manifest.db"_s;
    const QString privateTemp = QDir::temp().filePath(u"unprivileged"_s);
    QVERIFY(QDir().mkdir(privateTemp));
    quillo::testing::giveToUnprivilegedUser(privateTemp);
    // True when access is denied, the open gives noAccess and the temporary folder is still empty,
    // so a failed open leaves no snapshot behind.
    const auto refused = [&] {
        // Qt takes its temporary folder from TMPDIR, so a snapshot made in this call would land in
        // privateTemp, where the last condition looks for it.
        qputenv("TMPDIR", QFile::encodeName(privateTemp));
        const BackupSource source(backupFolder());
        return !source.hasAccess() && failureOf(MessagesDB::open(source)) == MessagesError::noAccess
            && QDir(privateTemp).isEmpty();
    };
    const auto opened = [&] { return BackupSource(backupFolder()).hasAccess(); };
    const QStringList reach { manifest, backupFolder() + u"/Info.plist"_s, privateTemp + u"/x"_s };
    QVERIFY(quillo::testing::asUnprivilegedUser(reach, opened));  // the child can reach the backup
    // Leaves the owner's write bit alone, so no user class has read permission. The check just
    // before shows that the refusal comes from this change and not from the path.
    QVERIFY(QFile::setPermissions(manifest, QFileDevice::WriteOwner));
    QVERIFY(quillo::testing::asUnprivilegedUser(reach, refused));
    // This folder lies in the temporary folder and not under a snapshot, so the test removes it
    // itself.
    QVERIFY(QDir(privateTemp).removeRecursively());
}

void TestBackupSource::derivesTheKeysOnceForConcurrentLoads()
{
    // The password is wiped once the keys exist: a load that derived again would find none.
    writeBackupOf(liveHistory(), backupFolder(), backupPassword);
    // One source is shared by all the threads, so they race to derive its keys.
    BackupSource source(backupFolder());
    source.givePassword(backupPassword);
    std::atomic<int> opened = 0;
    {
        // A jthread joins when it is destroyed. The end of this block therefore waits for all six
        // loads before the counter is read.
        std::vector<std::jthread> loads;
        for (int i = 0; i < 6; ++i) {
            loads.emplace_back([&source, &opened] { opened += MessagesDB::open(source).db ? 1 : 0; });
        }
    }
    QCOMPARE(opened.load(), 6);
}

// Walks one source through its password states. A refused password keeps giving wrongPassword, an
// empty one does not turn that back into needsPassword, and the right one opens the backup.
void TestBackupSource::refusedPasswordStandsUntilAnother()
{
    writeBackupOf(liveHistory(), backupFolder(), backupPassword);
    BackupSource source(backupFolder());
    source.givePassword(QByteArray(backupPassword + "x"));
    QCOMPARE(failureOf(MessagesDB::open(source)), std::optional(MessagesError::wrongPassword));
    QCOMPARE(failureOf(MessagesDB::open(source)), std::optional(MessagesError::wrongPassword));
    source.givePassword(QByteArray());
    QCOMPARE(failureOf(MessagesDB::open(source)), std::optional(MessagesError::wrongPassword));
    source.givePassword(backupPassword);
    QVERIFY(MessagesDB::open(source).db);
}

// The counterpart of the refused password: once a load has succeeded, a wrong password no longer
// matters. The last two opens must work from the keys the first one derived.
void TestBackupSource::keysOutliveThePassword()
{
    writeBackupOf(liveHistory(), backupFolder(), backupPassword);
    BackupSource source(backupFolder());
    source.givePassword(backupPassword);
    QVERIFY(MessagesDB::open(source).db);
    source.givePassword("wrong");  // ignored: the keys exist
    QVERIFY(MessagesDB::open(source).db);
    QVERIFY(MessagesDB::open(source).db);
}

QTEST_GUILESS_MAIN(TestBackupSource)
#include "TestBackupSource.moc"
