#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/SnapshotFolders.h"
#include "tools/SampleHistory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using quillo::ContactNames;
using quillo::Conversation;
using quillo::MessagesDB;
using quillo::testing::snapshotFolders;

namespace {

constexpr int workers = 8;
constexpr int loadsEach = 25;

// The bytes and the modification time of a live file; empty when it does not exist.
QByteArray fingerprint(const QString& path)
{
    QFile file(path);
    struct stat info
    {
    };
    if (!file.open(QIODevice::ReadOnly) || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex() + ' '
        + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

QList<QByteArray> liveFingerprints()
{
    QList<QByteArray> prints;
    for (const QString& suffix : { QString(), u"-wal"_s, u"-shm"_s }) {
        prints.append(fingerprint(MessagesDB::path() + suffix));
    }
    return prints;
}

// One load and the export of its newest conversation; false when the store did not open or its
// snapshot folder was not private.
bool loadAndExport(const ContactNames& names)
{
    const MessagesDB::Opened opened = MessagesDB::open();
    if (!opened.db) {
        return false;
    }
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(opened.db->snapshotDirectory()).constData(), &info) != 0
        || (info.st_mode & 07777) != 0700) {
        return false;
    }
    const QList<Conversation> conversations = opened.db->conversations(names).conversations;
    return !conversations.isEmpty() && opened.db->exportTranscript(conversations.first(), names, u"Me"_s).count > 0;
}

}  // namespace

// Many loads and exports, several at once, never change the live history and leave no snapshot.
class TestLiveHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsLeaveTheHistoryAlone();
};

void TestLiveHistory::loadsLeaveTheHistoryAlone()
{
    quillo::tools::writeSampleHistory(QDir::homePath(), 3, 600);
    const QList<QByteArray> before = liveFingerprints();
    QVERIFY(!before[0].isEmpty() && !before[1].isEmpty() && !before[2].isEmpty());

    ContactNames names(std::make_shared<quillo::MemoryAddressBook>());
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (int i = 0; i < loadsEach; ++i) {
                failures += loadAndExport(names) ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    QCOMPARE(failures.load(), 0);
    QCOMPARE(liveFingerprints(), before);
    QVERIFY(snapshotFolders().isEmpty());
}

QTEST_GUILESS_MAIN(TestLiveHistory)
#include "TestLiveHistory.moc"
