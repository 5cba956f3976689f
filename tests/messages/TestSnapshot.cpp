/*
 * Tests how MessagesDB::open copies the live database and its companions into a private directory
 * under the temporary folder, works on that copy, and reports what goes wrong. Most tests write a
 * small history under the home, damage or replace one of its files, and check the store or the
 * failure that open gives. The live folder, TMPDIR and the snapshot directories are shared between
 * tests: init clears the first and checks that no snapshot exists, cleanup restores TMPDIR and
 * checks that none was left. Checks that could block run in a child process, and those on
 * permissions as an unprivileged user.
 */
#include "messages/ContactNames.h"
#include "messages/FileCopy.h"
#include "messages/Messages.h"
#include "tests/support/FullFileSystem.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Sql.h"
#include "tests/support/Unprivileged.h"
#include "tools/HistoryWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUuid>

#include <QRandomGenerator>

#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using quillo::ContactNames;
using quillo::MessagesDB;
using quillo::MessagesError;
using quillo::OpenFailure;
using quillo::testing::snapshotFolders;

namespace {

// The companions are the database's name plus a suffix, so tests reach them as MessagesDB::path()
// + "-wal" or "-shm".
const QStringList liveNames = { u"chat.db"_s, u"chat.db-wal"_s, u"chat.db-shm"_s };

QDir messagesFolder()
{
    return QDir(QDir::home().filePath(u"Library/Messages"_s));
}

// A small history whose newest rows live only in the write-ahead log.
void writeHistory()
{
    quillo::tools::HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 chat = history.addChat({ ann });
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000000, .text = u"in the main file"_s });
    // What is added from here on stays in the log. The tests count on it: two messages with the
    // log, one without.
    history.startWalTail();
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000100, .text = u"in the log"_s });
    history.finish();
}

// The hash shows a change of contents, and the modification time, to the nanosecond, shows even a
// write of the same bytes. A file that cannot be read gives an empty answer.
QByteArray fingerprint(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
        + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

// What a special file should lead to, by its place: the database itself gives no access, the log
// lets the access test pass but fails the open, and the index does no harm.
enum class Outcome
{
    noAccess,
    openFailed,
    opensWithout,  // opens, and lists, without the special file
};

constexpr int hangBound = 30;  // seconds; far beyond what any open needs

// Runs `check` in a child process and answers its result; a check that has not ended within the
// bound counts as failed, and its child is killed, so a blocked open cannot hang the test.
bool withinHangBound(const std::function<bool()>& check)
{
    // The child works on a copy of the memory, so only its exit status comes back; nothing `check`
    // changes in captured variables reaches the test. It leaves through _exit, which skips exit
    // handlers and the flushing of output inherited from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    // Looks every tenth of a second, so 30 seconds are 300 rounds. If fork failed, child is -1,
    // the loop is skipped and the answer is false.
    for (int tenths = 0; child > 0 && tenths < hangBound * 10; ++tenths) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            // A child ended by a signal has not exited normally, so a crash counts as failed too.
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        ::usleep(100000);
    }
    // The test for a real child matters: kill with -1 would signal every process it may reach. The
    // wait afterwards reaps the killed child, so no zombie remains.
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    return false;
}

// A failure holds either a MessagesError or a system error code, so the kind is asked first;
// std::get on the other kind would throw.
bool failedWith(const MessagesDB::Opened& opened, MessagesError error)
{
    return !opened.db && opened.failure && std::holds_alternative<MessagesError>(*opened.failure)
        && std::get<MessagesError>(*opened.failure) == error;
}

}  // namespace

// Lets an Outcome be stored in a column of a test table. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Outcome)

class TestSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void liveDatabaseIsUnderTheHome();
    void copiesTheDatabaseAndItsCompanions_data();
    void copiesTheDatabaseAndItsCompanions();
    void snapshotIsPrivate();
    void everyStoreHasItsOwnSnapshot();
    void leavesTheLiveFilesAlone();
    void withoutADatabaseThereIsNoAccess();
    void withoutReadPermissionThereIsNoAccess();
    void unreadableCompanion_data();
    void unreadableCompanion();
    void specialFiles_data();
    void specialFiles();
    void notADatabaseFailsToOpen_data();
    void notADatabaseFailsToOpen();
    void uncreatableSnapshotGivesTheSystemError();
    void copyOntoAFullFileSystemIsNoRoom();

private:
    QByteArray m_temp;
};

void TestSnapshot::initTestCase()
{
    m_temp = qgetenv("TMPDIR");
}

void TestSnapshot::init()
{
    QVERIFY(messagesFolder().removeRecursively());
    // Checked before the test as well, so that a directory found by cleanup can only come from the
    // test just run.
    QVERIFY(snapshotFolders().isEmpty());
}

void TestSnapshot::cleanup()
{
    // A failed check returns from a test at once, possibly before it has put TMPDIR back, so it is
    // done here for all. Stores local to the test are already destroyed and should have removed
    // their directories.
    qputenv("TMPDIR", m_temp);
    QVERIFY2(snapshotFolders().isEmpty(), "a snapshot directory was left behind");
}

void TestSnapshot::liveDatabaseIsUnderTheHome()
{
    QCOMPARE(MessagesDB::path(), QDir::homePath() + u"/Library/Messages/chat.db"_s);
}

void TestSnapshot::copiesTheDatabaseAndItsCompanions_data()
{
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<qint64>("messages");

    // The second message is only in the log, so without companions one is left. Without the index
    // both are there, since SQLite can rebuild the index from the log.
    QTest::newRow("all three") << QStringList() << qint64(2);
    QTest::newRow("without companions") << QStringList { u"chat.db-wal"_s, u"chat.db-shm"_s } << qint64(1);
    QTest::newRow("without the index") << QStringList { u"chat.db-shm"_s } << qint64(2);
}

// A copied write-ahead log is written into the copied database, which then holds every row of
// the live files; the planner's statistics of the chat table are set aside, the others kept.
void TestSnapshot::copiesTheDatabaseAndItsCompanions()
{
    QFETCH(QStringList, removed);
    QFETCH(qint64, messages);

    writeHistory();
    for (const QString& name : removed) {
        QVERIFY(messagesFolder().remove(name));
    }
    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(opened.db);
    QVERIFY(!opened.failure);
    const QDir snapshot(opened.db->snapshotDirectory());
    // "quillo-export-" has 14 characters; the rest of the name must be a UUID in upper case.
    QCOMPARE(snapshot.dirName().left(14), u"quillo-export-"_s);
    QVERIFY(QUuid::fromString(snapshot.dirName().mid(14)).isNull() == false);
    QCOMPARE(snapshot.dirName().mid(14), snapshot.dirName().mid(14).toUpper());
    QCOMPARE(QFileInfo(snapshot.absolutePath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QStringList present = snapshot.entryList(QDir::Files);
    present.removeAll(u"chat.db-shm"_s);  // a read-only open of a logged database may make its index
    // and, once the schema is read, an empty log
    if (QFileInfo(snapshot.filePath(u"chat.db-wal"_s)).size() == 0) {
        // A log of size 0 holds no rows and is passed over. One with bytes in it stays in the list
        // and fails the comparison below, as its rows should be in the database by now.
        present.removeAll(u"chat.db-wal"_s);
    }
    QCOMPARE(present, QStringList { u"chat.db"_s });
    const QString copy = snapshot.filePath(u"chat.db"_s);
    const QString live = messagesFolder().filePath(u"chat.db"_s);
    QCOMPARE(quillo::testing::contents(copy), quillo::testing::contents(live));
    const char* chatStatistics = "SELECT * FROM sqlite_stat1 WHERE tbl = 'chat'";
    const char* otherStatistics = "SELECT * FROM sqlite_stat1 WHERE tbl != 'chat' ORDER BY tbl, idx";
    // The live database must have these statistics, or finding none in the copy would prove
    // nothing.
    QVERIFY(!quillo::testing::rows(live, chatStatistics).isEmpty());
    QCOMPARE(quillo::testing::rows(copy, chatStatistics), QStringList());
    QCOMPARE(quillo::testing::rows(copy, otherStatistics), quillo::testing::rows(live, otherStatistics));
    const QList<quillo::Conversation> listed = opened.db->conversations(ContactNames(nullptr)).conversations;
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().count, messages);
}

void TestSnapshot::snapshotIsPrivate()
{
    writeHistory();
    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(opened.db);
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(opened.db->snapshotDirectory()).constData(), &info), 0);
    // The mask includes the set-id and sticky bits, so the directory's mode must be exactly 0700.
    // For the files below, only the bits of group and others have to be clear.
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    for (const QString& name : QDir(opened.db->snapshotDirectory()).entryList(QDir::Files)) {
        QCOMPARE(::stat(QFile::encodeName(opened.db->snapshotDirectory() + u'/' + name).constData(), &info), 0);
        QCOMPARE(info.st_mode & 077, mode_t(0));
    }
}

void TestSnapshot::everyStoreHasItsOwnSnapshot()
{
    writeHistory();
    MessagesDB::Opened first = MessagesDB::open();
    const MessagesDB::Opened second = MessagesDB::open();
    QVERIFY(first.db && second.db);
    const QString firstDirectory = first.db->snapshotDirectory();
    QVERIFY(firstDirectory != second.db->snapshotDirectory());
    // Destroying a store removes its directory at once and must not touch that of a store still
    // open.
    first.db.reset();
    QVERIFY(!QFileInfo::exists(firstDirectory));
    QVERIFY(QFileInfo::exists(second.db->snapshotDirectory() + u"/chat.db"_s));
}

void TestSnapshot::leavesTheLiveFilesAlone()
{
    writeHistory();
    QList<QByteArray> before;
    // The log and the index are included because SQLite may write to them even when a database is
    // only read; copying must leave them as they are.
    for (const QString& name : liveNames) {
        before.append(fingerprint(messagesFolder().filePath(name)));
    }
    for (int i = 0; i < 5; ++i) {
        QVERIFY(MessagesDB::open().db);
    }
    for (qsizetype i = 0; i < liveNames.size(); ++i) {
        QCOMPARE(fingerprint(messagesFolder().filePath(liveNames[i])), before[i]);
    }
}

void TestSnapshot::withoutADatabaseThereIsNoAccess()
{
    QVERIFY(!MessagesDB::hasAccess());
    QVERIFY(failedWith(MessagesDB::open(), MessagesError::noAccess));
}

void TestSnapshot::withoutReadPermissionThereIsNoAccess()
{
    writeHistory();
    // Root can read a file whatever its mode, so the check has to run as another user. That user
    // gets a temporary folder of its own, so that a folder it cannot write to is not the reason
    // for the refusal.
    QVERIFY(QFile::setPermissions(MessagesDB::path(), QFileDevice::WriteOwner));
    const QString privateTemp = QDir::temp().filePath(u"unprivileged"_s);
    QVERIFY(QDir().mkdir(privateTemp));
    quillo::testing::giveToUnprivilegedUser(privateTemp);
    const bool refused = quillo::testing::asUnprivilegedUser({ MessagesDB::path(), privateTemp + u"/x"_s }, [&] {
        qputenv("TMPDIR", QFile::encodeName(privateTemp));
        return !MessagesDB::hasAccess() && failedWith(MessagesDB::open(), MessagesError::noAccess)
            && QDir(privateTemp).isEmpty();
    });
    // Removed before the result is checked. A failure would otherwise leave the folder, and the
    // mkdir of the next test that uses this name would fail.
    QVERIFY(QDir(privateTemp).removeRecursively());
    QVERIFY(refused);
}

void TestSnapshot::unreadableCompanion_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("opens");

    // A missing log is accepted, but one that is there and cannot be read fails the open, since
    // messages held only in it would be lost unnoticed. The index holds no messages of its own.
    QTest::newRow("write-ahead log fails the open") << u"-wal"_s << false;
    QTest::newRow("shared-memory index is left out") << u"-shm"_s << true;
}

void TestSnapshot::unreadableCompanion()
{
    QFETCH(QString, suffix);
    QFETCH(bool, opens);

    writeHistory();
    // The user gets all three files, so that the one made unreadable next is the only obstacle.
    for (const QString& name : liveNames) {
        quillo::testing::giveToUnprivilegedUser(messagesFolder().filePath(name));
    }
    QVERIFY(QFile::setPermissions(MessagesDB::path() + suffix, QFileDevice::WriteOwner));
    const QString privateTemp = QDir::temp().filePath(u"unprivileged"_s);
    QVERIFY(QDir().mkdir(privateTemp));
    quillo::testing::giveToUnprivilegedUser(privateTemp);
    const bool expected = quillo::testing::asUnprivilegedUser({ MessagesDB::path(), privateTemp + u"/x"_s }, [&] {
        qputenv("TMPDIR", QFile::encodeName(privateTemp));
        const MessagesDB::Opened store = MessagesDB::open();
        if (!opens) {
            return failedWith(store, MessagesError::openFailed) && QDir(privateTemp).isEmpty();
        }
        return store.db && store.db->conversations(ContactNames(nullptr)).conversations.size() == 1;
    });
    QVERIFY(QDir(privateTemp).removeRecursively());
    QVERIFY(expected);
}

void TestSnapshot::specialFiles_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("database a FIFO") << QString() << u"fifo"_s << Outcome::noAccess;
    QTest::newRow("database a folder") << QString() << u"folder"_s << Outcome::noAccess;
    QTest::newRow("database a link to /dev/zero") << QString() << u"/dev/zero"_s << Outcome::noAccess;
    QTest::newRow("database a link to /dev/null") << QString() << u"/dev/null"_s << Outcome::noAccess;
    QTest::newRow("write-ahead log a FIFO") << u"-wal"_s << u"fifo"_s << Outcome::openFailed;
    QTest::newRow("write-ahead log a folder") << u"-wal"_s << u"folder"_s << Outcome::openFailed;
    QTest::newRow("write-ahead log a link to /dev/zero") << u"-wal"_s << u"/dev/zero"_s << Outcome::openFailed;
    QTest::newRow("shared-memory index a FIFO") << u"-shm"_s << u"fifo"_s << Outcome::opensWithout;
    QTest::newRow("shared-memory index a folder") << u"-shm"_s << u"folder"_s << Outcome::opensWithout;
    QTest::newRow("shared-memory index a link to /dev/zero") << u"-shm"_s << u"/dev/zero"_s << Outcome::opensWithout;
    QTest::newRow("shared-memory index a link to /dev/urandom")
        << u"-shm"_s << u"/dev/urandom"_s << Outcome::opensWithout;
}

// Only regular files are read: the access test and the copy neither wait on a FIFO nor read a
// device without end.
void TestSnapshot::specialFiles()
{
    QFETCH(QString, suffix);
    QFETCH(QString, kind);
    QFETCH(Outcome, outcome);

    writeHistory();
    const QByteArray live = QFile::encodeName(MessagesDB::path() + suffix);
    // The real file makes way for the special one of the same name. A `kind` other than "fifo" or
    // "folder" is the target of a link.
    QVERIFY(QFile::remove(MessagesDB::path() + suffix));
    if (kind == u"fifo"_s) {
        QCOMPARE(::mkfifo(live.constData(), 0600), 0);
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkdir(QFile::decodeName(live)));
    } else {
        QVERIFY(QFile::link(kind, QFile::decodeName(live)));
    }
    // Opening a FIFO for reading waits for a writer, and /dev/zero never ends, so a wrong open
    // might not return. The store is local to the check and is destroyed when it returns, before
    // the child leaves through _exit.
    const bool expected = withinHangBound([&] {
        const MessagesDB::Opened store = MessagesDB::open();
        switch (outcome) {
        case Outcome::noAccess:
            return !MessagesDB::hasAccess() && failedWith(store, MessagesError::noAccess);
        case Outcome::openFailed:
            return MessagesDB::hasAccess() && failedWith(store, MessagesError::openFailed);
        case Outcome::opensWithout:
            // A missing index has size 0 here and passes. The bound of 1 MiB allows for a small
            // index SQLite makes itself, but not for a long read from a device.
            return store.db && QFileInfo(store.db->snapshotDirectory() + u"/chat.db-shm"_s).size() <= 1 << 20
                && store.db->conversations(ContactNames(nullptr)).conversations.size() == 1;
        }
        return false;
    });
    QVERIFY(expected);
}

void TestSnapshot::notADatabaseFailsToOpen_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QByteArray noise(3 * 4096, Qt::Uninitialized);
    // The fixed seed gives the same 12288 bytes on every run, so a failure can be repeated.
    QRandomGenerator random(5);
    for (char& byte : noise) {
        byte = static_cast<char>(random.bounded(256));
    }
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("random bytes") << noise;
    QTest::newRow("text") << "Quillo Export \xc2\xb7 iMessage \xc2\xb7 Ann\n"_ba.repeated(100);
    // The length is given because the 16th byte is a zero, at which a plain C string would end
    // after 15.
    QTest::newRow("a database header and nothing else") << QByteArray("SQLite format 3\0", 16);
}

void TestSnapshot::notADatabaseFailsToOpen()
{
    QFETCH(QByteArray, bytes);

    QVERIFY(messagesFolder().mkpath(u"."_s));
    QFile file(MessagesDB::path());
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    // Access only asks whether the file can be read; what is in it first matters to the open.
    QVERIFY(MessagesDB::hasAccess());
    QVERIFY(failedWith(MessagesDB::open(), MessagesError::openFailed));
}

void TestSnapshot::uncreatableSnapshotGivesTheSystemError()
{
    writeHistory();
    const QString file = QDir::temp().filePath(u"not-a-folder"_s);
    QFile blocker(file);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The temporary folder would lie below a regular file, so no directory can be made there and
    // the system answers ENOTDIR. TMPDIR is put back right after the open, before any check can
    // end the test.
    qputenv("TMPDIR", QFile::encodeName(file + u"/deeper"_s));
    const MessagesDB::Opened opened = MessagesDB::open();
    qputenv("TMPDIR", m_temp);
    QVERIFY(!opened.db);
    QVERIFY(opened.failure && std::holds_alternative<std::error_code>(*opened.failure));
    QCOMPARE(std::get<std::error_code>(*opened.failure), std::errc::not_a_directory);
    QVERIFY(QFile::remove(file));
}

// The room check comes first, but the history may grow, or the file system fill, while it is
// copied: the copy then says so, and leaves nothing behind.
void TestSnapshot::copyOntoAFullFileSystemIsNoRoom()
{
    writeHistory();
    // The database has to be larger than the small file system, or the copy would fit.
    QVERIFY(QFileInfo(MessagesDB::path()).size() > 64 * 1024);
    const QString full = QDir::temp().filePath(u"full"_s);
    QVERIFY(QDir().mkpath(full));
    // No value means that the file system could not be mounted, which skips the test; false means
    // that the copy behaved wrongly. The folder is removed in either case before the result is
    // looked at.
    const std::optional<bool> refused = quillo::testing::onSmallFileSystem(full, [&] {
        return quillo::copyWholeFile(MessagesDB::path(), full + u"/chat.db"_s) == quillo::CopyResult::noRoom
            && !QFileInfo::exists(full + u"/chat.db"_s);
    });
    QVERIFY(QDir(full).removeRecursively());
    if (!refused) {
        QSKIP("mounting a small file system needs root");
    }
    QVERIFY(*refused);
}

QTEST_GUILESS_MAIN(TestSnapshot)
#include "TestSnapshot.moc"
