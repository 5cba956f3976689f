/*
 * Tests what opening a store does to the folders around it: which leftover snapshot folders an
 * open sweeps away, how private the temporary folders are, where SQLite's temporary files go and
 * how much disk space must stay free. The tests that need a store write a history below the home
 * folder and then call MessagesDB::open, whose sweep they observe from outside. init clears that
 * history before each test and cleanup demands that no snapshot folder is left, so a test must
 * close its stores and remove what it planted. initTestCase has to open the first store before a
 * test changes TMPDIR.
 */
#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "messages/SnapshotDirectory.h"
#include "messages/SpillDirectory.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Unprivileged.h"
#include "tools/HistoryWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUuid>

#include <csignal>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using quillo::MessagesDB;
using quillo::testing::snapshotFolders;

namespace {

// One handle, one chat and one message are enough for a store to open. The writer is a local, so
// it is destroyed before the caller opens the history.
void writeHistory()
{
    quillo::tools::HistoryWriter history(QDir::homePath());
    const qint64 ann = history.addHandle(u"+33612345678"_s);
    const qint64 chat = history.addChat({ ann });
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000000, .text = u"hello"_s });
}

// A file that cannot be opened gives an empty array, which no SHA-256 digest of 32 bytes equals,
// so a copy deleted between two calls shows as a difference.
QByteArray digest(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

QString newSnapshotName()
{
    return u"quillo-export-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A folder as a store leaves it: its copy of the history, and a sub-folder with a file.
bool fillLikeASnapshot(const QString& folder)
{
    // mkpath makes both levels at once and so has to come before the writes. The file in the
    // sub-folder means that the sweep must delete recursively to get rid of the folder.
    return QDir().mkpath(folder + u"/inner"_s) && writeFile(folder + u"/chat.db"_s, "private messages")
        && writeFile(folder + u"/inner/copy"_s, "more");
}

// Another process that holds one open store until it is killed.
class StoreInAnotherProcess
{
public:
    // Two pipes link the processes: the child sends its snapshot path through `report` and then
    // blocks on `hold`. The constructor returns only after the child has closed `report`, so by
    // then its store is open or has failed to open.
    StoreInAnotherProcess()
    {
        int report[2] = { -1, -1 };
        int hold[2] = { -1, -1 };
        if (::pipe(report) != 0 || ::pipe(hold) != 0) {
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            // `opened` stays in scope while the child waits below, which keeps the store and its
            // lock alive.
            const MessagesDB::Opened opened = MessagesDB::open();
            const QByteArray path = opened.db ? QFile::encodeName(opened.db->snapshotDirectory()) : QByteArray();
            [[maybe_unused]] const ssize_t written = ::write(report[1], path.constData(), size_t(path.size()));
            ::close(report[1]);
            // Nothing is ever written to `hold`, so this read lasts until the child is killed or
            // the parent's end closes. That is why the child closed its own copy of the write end.
            // _exit then skips the destructors and exit handlers inherited from the test.
            char ignored = 0;
            [[maybe_unused]] const ssize_t read = ::read(hold[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        // Kept open on purpose: closing it would give the child an end of file and let it leave
        // without being killed.
        m_hold = hold[1];
        char buffer[4096];
        // The path may arrive in pieces, and the loop ends when no write end of `report` is open.
        // The parent's own copy is therefore closed above; with it open, this read would wait for
        // good.
        for (ssize_t n = 0; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
            m_snapshot += QFile::decodeName(QByteArray(buffer, n));
        }
        ::close(report[0]);
    }
    ~StoreInAnotherProcess() { kill(); }
    // A copy would kill and reap the same process a second time.
    StoreInAnotherProcess(const StoreInAnotherProcess&) = delete;
    StoreInAnotherProcess& operator=(const StoreInAnotherProcess&) = delete;

    // Empty when the child could not open its store.
    const QString& snapshot() const { return m_snapshot; }

    // Ends the child with SIGKILL: nothing of it runs any more, the lock goes with it.
    void kill()
    {
        // Guards a child that never started and one already ended: ::kill with -1 would signal
        // every process the test may signal. waitpid returns once the child is gone, so a caller
        // can rely on its lock being released.
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
            ::close(m_hold);
            // Makes the destructor's call do nothing after an explicit kill().
            m_child = -1;
        }
    }

private:
    pid_t m_child = -1;
    int m_hold = -1;
    QString m_snapshot;
};

}  // namespace

// Qt Test runs initTestCase once, and init and cleanup around each test, or around each row where
// a _data function supplies rows.
class TestSnapshotDirectory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void missingTemporaryFoldersArePrivate();
    void sweepRemovesOnlyWhatNobodyHolds_data();
    void sweepRemovesOnlyWhatNobodyHolds();
    void sweepSparesTheStoresOfThisProcess();
    void sweepSparesLiveStoresOfOtherProcesses();
    void keepsSqliteTemporaryFilesPrivate();
    void roomRule_data();
    void roomRule();
};

void TestSnapshotDirectory::initTestCase()
{
    // The first store makes the directory of the process's SQLite temporary files, in the
    // temporary directory of that moment: the test's own, whatever a test does with TMPDIR later.
    writeHistory();
    QVERIFY(MessagesDB::open().db);
    QVERIFY(!quillo::spillDirectory().isEmpty());
}

void TestSnapshotDirectory::init()
{
    // removeRecursively also succeeds when the folder does not exist, as after a test that wrote
    // no history.
    QVERIFY(QDir(QDir::home().filePath(u"Library/Messages"_s)).removeRecursively());
}

void TestSnapshotDirectory::cleanup()
{
    QVERIFY2(snapshotFolders().isEmpty(), "a snapshot directory was left behind");
}

void TestSnapshotDirectory::missingTemporaryFoldersArePrivate()
{
    writeHistory();
    const QString top = QDir::temp().filePath(u"made"_s);
    const QByteArray temporary = qgetenv("TMPDIR");
    // Under this umask a plain mkdir with mode 0777 gives 0755, so finding 0700 below shows that
    // the privacy comes from the code that makes the folders.
    const mode_t umask = ::umask(022);
    // Neither `made` nor `made/deeper` exists yet, so opening has to create two levels. `top` was
    // computed before this change and stays in the test's own temporary directory.
    qputenv("TMPDIR", QFile::encodeName(top + u"/deeper"_s));
    const bool opened = MessagesDB::open().db != nullptr;
    // TMPDIR and the umask are restored before the first QVERIFY, because a failing QVERIFY
    // returns at once and would leave both changed for the following tests.
    qputenv("TMPDIR", temporary);
    ::umask(umask);
    QVERIFY(opened);
    for (const QString& folder : QStringList { top, top + u"/deeper"_s }) {
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // The mask drops the file type but keeps the set-id and sticky bits, so these must be
        // clear too.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }
    QVERIFY(QDir(top).removeRecursively());
}

// What is planted in the temporary directory before the store opens and sweeps.
enum class Entry
{
    abandonedFolder,
    linkToAFolder,
    file,
    folderOfAnotherUser,
    folderBeingMade,
};

void TestSnapshotDirectory::sweepRemovesOnlyWhatNobodyHolds_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<bool>("removed");

    QTest::newRow("folder of a store that died") << Entry::abandonedFolder << true;
    QTest::newRow("symbolic link to a folder") << Entry::linkToAFolder << false;
    QTest::newRow("file") << Entry::file << false;
    QTest::newRow("folder of another user") << Entry::folderOfAnotherUser << false;
    // Filled exactly like the abandoned folder in the first row; only the prefix of its name
    // differs, and that has to be enough for the sweep to leave it alone.
    QTest::newRow("folder not yet locked by its store") << Entry::folderBeingMade << false;
}

void TestSnapshotDirectory::sweepRemovesOnlyWhatNobodyHolds()
{
    QFETCH(Entry, entry);
    QFETCH(bool, removed);

    // Checked before anything is written, so a skipped row leaves nothing to remove.
    if (entry == Entry::folderOfAnotherUser && ::geteuid() != 0) {
        QSKIP("only root can give a folder to another user");
    }
    writeHistory();
    const QString name = entry == Entry::folderBeingMade
        ? u"quillo-unlocked-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        : newSnapshotName();
    const QString path = QDir::temp().filePath(name);
    const QString target = QDir::temp().filePath(u"elsewhere"_s);
    if (entry == Entry::linkToAFolder) {
        QVERIFY(fillLikeASnapshot(target));
        QVERIFY(QFile::link(target, path));
    } else if (entry == Entry::file) {
        QVERIFY(writeFile(path, "not a folder"));
    } else {
        QVERIFY(fillLikeASnapshot(path));
    }
    if (entry == Entry::folderOfAnotherUser) {
        for (const QString& item :
            QStringList { path, path + u"/chat.db"_s, path + u"/inner"_s, path + u"/inner/copy"_s }) {
            quillo::testing::giveToUnprivilegedUser(item);
        }
    }

    QVERIFY(MessagesDB::open().db);

    const QFileInfo left(path);
    // exists() follows a link and is false when the target is gone; isSymLink() still sees such a
    // link, so both are asked.
    QCOMPARE(left.exists() || left.isSymLink(), !removed);
    if (entry == Entry::linkToAFolder) {
        QVERIFY(left.isSymLink());
        // The link must survive, and the sweep must not have gone through it and emptied the
        // target.
        QVERIFY(QFileInfo::exists(target + u"/chat.db"_s));
        QVERIFY(QFileInfo::exists(target + u"/inner/copy"_s));
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(target).removeRecursively());
    } else if (entry == Entry::file) {
        QVERIFY(QFile::remove(path));
    } else if (!removed) {
        // The innermost file is checked because a folder that was partly emptied would still
        // exist.
        QVERIFY(QFileInfo::exists(path + u"/inner/copy"_s));
        QVERIFY(QDir(path).removeRecursively());
    }
}

void TestSnapshotDirectory::sweepSparesTheStoresOfThisProcess()
{
    writeHistory();
    // Held open until the end of the test, so the second open sweeps while this process still uses
    // the first snapshot.
    const MessagesDB::Opened first = MessagesDB::open();
    QVERIFY(first.db);
    const QByteArray copied = digest(first.db->snapshotDirectory() + u"/chat.db"_s);
    const MessagesDB::Opened second = MessagesDB::open();
    QVERIFY(second.db);
    QCOMPARE(digest(first.db->snapshotDirectory() + u"/chat.db"_s), copied);
    QVERIFY(QFileInfo::exists(quillo::spillDirectory()));
}

void TestSnapshotDirectory::sweepSparesLiveStoresOfOtherProcesses()
{
    writeHistory();
    StoreInAnotherProcess other;
    // An empty path means that the child has no store, and the checks below would then look at the
    // wrong place.
    QVERIFY(!other.snapshot().isEmpty());
    QVERIFY(MessagesDB::open().db);
    QVERIFY(QFileInfo::exists(other.snapshot() + u"/chat.db"_s));

    other.kill();
    // SIGKILL gives the child no chance to tidy up. This confirms that there is something to
    // sweep, so that the last check cannot pass for nothing.
    QVERIFY2(QFileInfo::exists(other.snapshot() + u"/chat.db"_s), "a killed store leaves its copy");
    QVERIFY(MessagesDB::open().db);
    QVERIFY(!QFileInfo::exists(other.snapshot()));
}

void TestSnapshotDirectory::keepsSqliteTemporaryFilesPrivate()
{
    // Enough text that sorting the export does not fit SQLite's memory and goes to temporary files.
    {
        // The block ends the writer before the store is opened. It adds 20000 texts of 200
        // characters, 4,000,000 in all, with dates falling from 700000000 to 699980001, so the
        // rows go in against the order of their dates.
        quillo::tools::HistoryWriter history(QDir::homePath());
        const qint64 ann = history.addHandle(u"+33612345678"_s);
        const qint64 chat = history.addChat({ ann });
        const QString text = QString(200, u'x');
        for (qint64 i = 0; i < 20000; ++i) {
            history.addMessage({ .chat = chat, .handle = ann, .date = 700000000 - i, .text = text });
        }
    }
    quillo::ContactNames names(std::make_shared<quillo::MemoryAddressBook>());
    names.load();
    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(opened.db);
    const QList<quillo::Conversation> listed = opened.db->conversations(names).conversations;
    QCOMPARE(listed.size(), 1);

    // The kernel queues the events during the export and they are read afterwards. Without
    // IN_NONBLOCK the reading loop would wait for good once the queue is empty.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    QVERIFY(watch >= 0);
    // A watch does not reach into sub-folders, so files created in the spill directory are
    // reported by the second watch alone. Both start after the listing, which keeps its files out
    // of the count.
    const int shared = ::inotify_add_watch(watch, QFile::encodeName(QDir::tempPath()).constData(), IN_CREATE);
    const int spill = ::inotify_add_watch(watch, QFile::encodeName(quillo::spillDirectory()).constData(), IN_CREATE);
    QVERIFY(shared >= 0 && spill >= 0);
    QCOMPARE(opened.db->exportTranscript(listed.first(), names, u"Me"_s).count, 20000);

    QStringList inShared;
    int inSpill = 0;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t n = 0; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->wd == shared) {
                inShared.append(QFile::decodeName(event->name));
            } else if (event->wd == spill) {
                ++inSpill;
            }
            // Records differ in length: a fixed header, then `len` bytes of name with its padding.
            // A header of 16 bytes and a padded name of 16 put the next record 32 bytes on.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    QCOMPARE(inShared, QStringList());
    QVERIFY2(inSpill > 0, "the export did not spill; the test needs a larger history");
    // The store is still open here, so the spill files must vanish with the export and not just
    // when the store closes.
    QCOMPARE(QDir(quillo::spillDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestSnapshotDirectory::roomRule_data()
{
    QTest::addColumn<quint64>("available");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("written");
    QTest::addColumn<bool>("leaves");

    // The rows pin down a reserve that is the smaller of 256 MB and 5% of the disk: 5% of `large`
    // is 50 GB, so 256 MB counts, while for `small` the 50 MB count.
    constexpr quint64 large = 1'000'000'000'000;  // 5% is far above 256 MB
    constexpr quint64 small = 1'000'000'000;  // 5% is 50 MB
    constexpr quint64 copy = 10'000'000;
    QTest::newRow("plenty") << quint64(500'000'000'000) << large << copy << true;
    // 266,000,000 available less a copy of 10,000,000 leaves exactly 256,000,000, which is still
    // enough; the next row is one byte short.
    QTest::newRow("256 MB left on a large disk") << copy + 256'000'000 << large << copy << true;
    QTest::newRow("a byte less than 256 MB left") << copy + 255'999'999 << large << copy << false;
    QTest::newRow("5% left on a small disk") << copy + 50'000'000 << small << copy << true;
    QTest::newRow("a byte less than 5% left") << copy + 49'999'999 << small << copy << false;
    // In unsigned arithmetic 5,000,000 - 10,000,000 wraps round to a huge number, which must not
    // pass for free room.
    QTest::newRow("copy larger than the room") << quint64(5'000'000) << small << copy << false;
    QTest::newRow("full disk, nothing to write") << quint64(0) << small << quint64(0) << false;
}

void TestSnapshotDirectory::roomRule()
{
    QFETCH(quint64, available);
    QFETCH(quint64, total);
    QFETCH(quint64, written);
    QFETCH(bool, leaves);

    QCOMPARE(quillo::leavesRoom(available, total, written), leaves);
}
QTEST_GUILESS_MAIN(TestSnapshotDirectory)
#include "TestSnapshotDirectory.moc"
