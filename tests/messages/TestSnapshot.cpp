#include "messages/Messages.h"
#include "tests/support/SnapshotFolders.h"
#include "tests/support/Unprivileged.h"
#include "tools/HistoryWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using quillo::MessagesDB;
using quillo::MessagesError;
using quillo::OpenFailure;
using quillo::testing::snapshotFolders;

namespace {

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
    history.startWalTail();
    history.addMessage({ .chat = chat, .handle = ann, .date = 700000100, .text = u"in the log"_s });
    history.finish();
}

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

bool failedWith(const MessagesDB::Opened& opened, MessagesError error)
{
    return !opened.db && opened.failure && std::holds_alternative<MessagesError>(*opened.failure)
        && std::get<MessagesError>(*opened.failure) == error;
}

}  // namespace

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
    void unreadableCompanionIsLeftOut();
    void uncopyableDatabaseFailsToOpen();
    void uncreatableSnapshotGivesTheSystemError();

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
    QVERIFY(snapshotFolders().isEmpty());
}

void TestSnapshot::cleanup()
{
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
    QTest::addColumn<QStringList>("copied");

    QTest::newRow("all three") << QStringList() << liveNames;
    QTest::newRow("without companions") << QStringList { u"chat.db-wal"_s, u"chat.db-shm"_s }
                                        << QStringList { u"chat.db"_s };
    QTest::newRow("without the index") << QStringList { u"chat.db-shm"_s }
                                       << QStringList { u"chat.db"_s, u"chat.db-wal"_s };
}

void TestSnapshot::copiesTheDatabaseAndItsCompanions()
{
    QFETCH(QStringList, removed);
    QFETCH(QStringList, copied);

    writeHistory();
    for (const QString& name : removed) {
        QVERIFY(messagesFolder().remove(name));
    }
    const MessagesDB::Opened opened = MessagesDB::open();
    QVERIFY(opened.db);
    QVERIFY(!opened.failure);
    const QDir snapshot(opened.db->snapshotDirectory());
    QCOMPARE(snapshot.dirName().left(14), u"quillo-export-"_s);
    QVERIFY(QUuid::fromString(snapshot.dirName().mid(14)).isNull() == false);
    QCOMPARE(snapshot.dirName().mid(14), snapshot.dirName().mid(14).toUpper());
    QCOMPARE(QFileInfo(snapshot.absolutePath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QStringList present = snapshot.entryList(QDir::Files);
    present.removeAll(u"chat.db-shm"_s);  // a read-only open of a logged database may make its index
    copied.removeAll(u"chat.db-shm"_s);
    QCOMPARE(present, copied);
    for (const QString& name : copied) {
        QCOMPARE(fingerprint(snapshot.filePath(name)).left(32), fingerprint(messagesFolder().filePath(name)).left(32));
    }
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
    first.db.reset();
    QVERIFY(!QFileInfo::exists(firstDirectory));
    QVERIFY(QFileInfo::exists(second.db->snapshotDirectory() + u"/chat.db"_s));
}

void TestSnapshot::leavesTheLiveFilesAlone()
{
    writeHistory();
    QList<QByteArray> before;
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
    QVERIFY(QFile::setPermissions(MessagesDB::path(), QFileDevice::WriteOwner));
    const QString privateTemp = QDir::temp().filePath(u"unprivileged"_s);
    QVERIFY(QDir().mkdir(privateTemp));
    quillo::testing::giveToUnprivilegedUser(privateTemp);
    const bool refused = quillo::testing::asUnprivilegedUser({ MessagesDB::path(), privateTemp + u"/x"_s }, [&] {
        qputenv("TMPDIR", QFile::encodeName(privateTemp));
        return !MessagesDB::hasAccess() && failedWith(MessagesDB::open(), MessagesError::noAccess)
            && QDir(privateTemp).isEmpty();
    });
    QVERIFY(QDir(privateTemp).removeRecursively());
    QVERIFY(refused);
}

void TestSnapshot::unreadableCompanionIsLeftOut()
{
    writeHistory();
    for (const QString& name : liveNames) {
        quillo::testing::giveToUnprivilegedUser(messagesFolder().filePath(name));
    }
    QVERIFY(QFile::setPermissions(MessagesDB::path() + u"-wal"_s, QFileDevice::WriteOwner));
    const QString privateTemp = QDir::temp().filePath(u"unprivileged"_s);
    QVERIFY(QDir().mkdir(privateTemp));
    quillo::testing::giveToUnprivilegedUser(privateTemp);
    const bool opened = quillo::testing::asUnprivilegedUser({ MessagesDB::path(), privateTemp + u"/x"_s }, [&] {
        qputenv("TMPDIR", QFile::encodeName(privateTemp));
        const MessagesDB::Opened store = MessagesDB::open();
        return store.db && !QFileInfo::exists(store.db->snapshotDirectory() + u"/chat.db-wal"_s);
    });
    QVERIFY(QDir(privateTemp).removeRecursively());
    QVERIFY(opened);
}

void TestSnapshot::uncopyableDatabaseFailsToOpen()
{
    // A folder in place of the file passes the access test but cannot be copied.
    QVERIFY(messagesFolder().mkpath(u"chat.db"_s));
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
    qputenv("TMPDIR", QFile::encodeName(file + u"/deeper"_s));
    const MessagesDB::Opened opened = MessagesDB::open();
    qputenv("TMPDIR", m_temp);
    QVERIFY(!opened.db);
    QVERIFY(opened.failure && std::holds_alternative<std::error_code>(*opened.failure));
    QCOMPARE(std::get<std::error_code>(*opened.failure), std::errc::not_a_directory);
    QVERIFY(QFile::remove(file));
}

QTEST_GUILESS_MAIN(TestSnapshot)
#include "TestSnapshot.moc"
