/*
 * Checks that each snapshot of a live history is consistent while a separate sqlite3 process keeps
 * committing to it. The main thread sends one transaction after another down the process's input,
 * and a second thread opens the database again and again and counts the listed messages. Atomic
 * counters link the two: one bounds what a load may see, another ends the writing. At the end a
 * last load must find every message sent.
 */
#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/SnapshotFolders.h"
#include "tools/HistoryWriter.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using quillo::ContactNames;
using quillo::Conversation;
using quillo::MessagesDB;
using quillo::testing::snapshotFolders;

namespace {

// The writer goes on until this many loads have finished, so the number of messages sent varies
// from run to run.
constexpr int loads = 50;
constexpr qint64 firstMessages = 20;

qint64 listedMessages(const QList<Conversation>& conversations)
{
    qint64 total = 0;
    for (const Conversation& conversation : conversations) {
        total += conversation.count;
    }
    return total;
}

// One more message in the chat, committed on its own, as the Messages application writes them.
QByteArray appendMessage(int n)
{
    // Handle 1 and chat 1 are the first rows the test adds. The message and its join row are
    // committed together, so a snapshot holds both or neither.
    return "BEGIN; INSERT INTO message (guid, text, handle_id, date, service) VALUES ('writer-" + QByteArray::number(n)
        + "', 'appended', 1, " + QByteArray::number(700000000 + n)
        + ", 'iMessage'); INSERT INTO chat_message_join (chat_id, message_id, message_date) "
          "VALUES (1, last_insert_rowid(), 0); COMMIT;\n";
}

}  // namespace

// Loads taken while another process keeps appending to the live history in WAL mode.
class TestConcurrentWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsWhileMessagesArrive();
};

void TestConcurrentWriter::loadsWhileMessagesArrive()
{
    {
        // This block ends the HistoryWriter before sqlite3 opens the same file.
        quillo::tools::HistoryWriter history(QDir::homePath());
        const qint64 ann = history.addHandle(u"+33612345678"_s);
        const qint64 chat = history.addChat({ ann });
        for (qint64 i = 0; i < firstMessages; ++i) {
            history.addMessage({ .chat = chat, .handle = ann, .date = 600000000 + i, .text = u"hello"_s });
        }
    }
    QProcess writer;
    writer.start(u"sqlite3"_s, { u"-batch"_s, MessagesDB::path() });
    QVERIFY(writer.waitForStarted());
    // Waits up to five seconds for a lock instead of failing at once.
    writer.write(".timeout 5000\nPRAGMA journal_mode=WAL;\n");

    std::atomic<int> finished = 0;
    std::atomic<int> sent = 0;
    std::atomic<int> inconsistent = 0;
    // No QVERIFY may stand between here and join(): its early return would destroy a running
    // std::thread, which ends the program.
    std::thread loader([&] {
        ContactNames names(std::make_shared<quillo::MemoryAddressBook>());
        for (int i = 0; i < loads; ++i) {
            const MessagesDB::Opened opened = MessagesDB::open();
            if (opened.db) {
                const qint64 listed = listedMessages(opened.db->conversations(names).conversations);
                // Never more than was sent, never fewer than were there before the writer began.
                inconsistent += listed < firstMessages || listed > firstMessages + sent.load() ? 1 : 0;
            }
            // Raised whether or not the load opened, since the loop below stops on this count.
            ++finished;
        }
    });
    // Counted before it is written, so that a load can never see more than was sent.
    for (int n = 0; finished.load() < loads; ++n) {
        sent = n + 1;
        writer.write(appendMessage(n));
        writer.waitForBytesWritten();
        QTest::qWait(2);
    }
    loader.join();
    // End of input makes sqlite3 work through what is left and exit.
    writer.closeWriteChannel();
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(inconsistent.load(), 0);
    QVERIFY(sent.load() > 0);
    {
        const MessagesDB::Opened last = MessagesDB::open();
        QVERIFY(last.db);
        QCOMPARE(listedMessages(
                     last.db->conversations(ContactNames(std::make_shared<quillo::MemoryAddressBook>())).conversations),
            firstMessages + sent.load());
    }
    QVERIFY(snapshotFolders().isEmpty());
}

QTEST_GUILESS_MAIN(TestConcurrentWriter)
#include "TestConcurrentWriter.moc"
