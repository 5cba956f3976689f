/*
 * Tests that ReadAhead hands out the same rows, in the same order, as stepping the statement
 * directly. Fixture writes a history into the emptied home and holds a read-only connection to it;
 * its stepped() gives the expected rows, which are compared as strings with those from
 * ReadAhead::next(). Other tests cover a filter on the date, a step that fails and a reader
 * dropped early. The connection must outlive the statement, and the statement the ReadAhead, so
 * they are declared in that order.
 */
#include "messages/ReadAhead.h"
#include "messages/Statement.h"
#include "messages/TranscriptRow.h"
#include "tools/ArchivedString.h"
#include "tools/HistoryWriter.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using quillo::ReadAhead;
using quillo::Statement;
using quillo::TranscriptRow;
using quillo::tools::HistoryWriter;
using quillo::tools::MessageRow;

namespace {

// The transcript's columns, over every message in the order written.
constexpr const char* rowsSql
    = "SELECT m.date, m.is_from_me, m.text, m.attributedBody, h.id, m.cache_has_attachments,"
      " (SELECT a.mime_type FROM message_attachment_join maj JOIN attachment a ON a.ROWID = maj.attachment_id"
      " WHERE maj.message_id = m.ROWID LIMIT 1)"
      " FROM message m LEFT JOIN handle h ON h.ROWID = m.handle_id ORDER BY m.ROWID";

// A row with its views copied, to compare rows read at different times.
QString described(const TranscriptRow& row)
{
    // Text and attributed bytes go in as hex, so no "%" or "|" in them can upset the chained arg
    // calls or the separators. The flags stand beside the values so that a missing value differs
    // from an empty one.
    return u"%1|%2|%3|%4:%5|%6:%7|%8:%9"_s.arg(row.date)
        .arg(row.fromMe)
        .arg(QString::fromUtf8(row.text.toByteArray().toHex()))
        .arg(row.hasAttributed)
        .arg(QString::fromLatin1(row.attributed.toByteArray().toHex()))
        .arg(row.hasHandle)
        .arg(QString::fromUtf8(row.handle))
        .arg(row.hasAttachments)
        .arg(QString::fromUtf8(row.mimeType));
}

bool everyRow(qint64)
{
    return true;
}

// A history of `count` messages of every kind the rows distinguish, the longest texts `longest`
// characters; written once per test into the test's home, opened read-only.
class Fixture
{
public:
    Fixture(int count, int longest)
    {
        QDir::home().removeRecursively();
        QDir().mkpath(QDir::homePath());
        {
            HistoryWriter history(QDir::homePath());
            const qint64 ann = history.addHandle(u"+33612345678"_s);
            const qint64 chat = history.addChat({ ann });
            for (int i = 0; i < count; ++i) {
                // Handle 0 matches no row of the handle table, so the join gives every fifth
                // message no handle. Dates rise by one per message, which lets a filter on the
                // date pick out known rows.
                MessageRow row { .chat = chat, .handle = i % 5 == 0 ? 0 : ann, .date = 700000000 + i };
                row.fromMe = i % 3 == 0;
                if (i % 4 == 0) {
                    row.attributedBody = quillo::tools::archivedAttributedString(u"archived %1"_s.arg(i));
                } else {
                    // Lengths run from 1 to `longest`, unevenly: with 10, message 1 gets 1 + 7919
                    // % 10 = 10 letters "b" and message 2 gets 9 letters "c".
                    row.text = QString(1 + (i * 7919) % longest, QChar(u'a' + i % 26));
                }
                if (i % 6 == 0) {
                    row.attachmentMimeTypes = { i % 12 == 0 ? u"image/jpeg"_s : u"video/mp4"_s };
                }
                history.addMessage(row);
            }
        }
        sqlite3_open_v2(QFile::encodeName(QDir::home().filePath(u"Library/Messages/chat.db"_s)).constData(), &m_db,
            SQLITE_OPEN_READONLY, nullptr);
    }
    // sqlite3_close refuses while a statement is still open, so every Statement on this connection
    // has to be gone by now.
    ~Fixture() { sqlite3_close(m_db); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    sqlite3* db() const { return m_db; }

    // Every row as the statement gives it, of those whose date is `wanted`.
    QStringList stepped(bool (*wanted)(qint64) = everyRow) const
    {
        QStringList rows;
        Statement statement(m_db, rowsSql);
        while (statement.next()) {
            if (const TranscriptRow row = quillo::transcriptRow(statement); wanted(row.date)) {
                rows.append(described(row));
            }
        }
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace

class TestReadAhead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void givesEveryRowAsStepped_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("longest");
        QTest::newRow("no rows") << 0 << 10;
        QTest::newRow("one row") << 1 << 10;
        QTest::newRow("a batch of rows") << 2048 << 10;
        QTest::newRow("a row past a batch") << 2049 << 10;
        QTest::newRow("several batches") << 9000 << 40;
        // By number, 300 rows would fit in one batch of 2048; texts of up to 60000 characters make
        // the bytes the limit instead.
        QTest::newRow("batches full of bytes") << 300 << 60000;
    }

    void givesEveryRowAsStepped()
    {
        QFETCH(int, count);
        QFETCH(int, longest);
        const Fixture fixture(count, longest);
        const QStringList expected = fixture.stepped();
        // Checks the expectation itself, so that two equally short lists cannot pass.
        QCOMPARE(expected.size(), count);

        Statement statement(fixture.db(), rowsSql);
        QStringList read;
        ReadAhead ahead(statement, everyRow);
        while (const TranscriptRow* row = ahead.next()) {
            read.append(described(*row));
        }
        QVERIFY(!ahead.failed());
        QCOMPARE(read, expected);
        QVERIFY(ahead.next() == nullptr);
    }

    void givesOnlyTheWantedRows()
    {
        const Fixture fixture(9000, 40);
        // Dates run from 700000000 to 700008999. The first thousand is wanted whole, the next only
        // every third row, and so on in turn: about 6300 of 9000 rows, in both long runs and
        // scattered ones.
        const auto wanted = [](qint64 date) { return date % 3 == 0 || (date / 1000) % 2 == 0; };
        const QStringList expected = fixture.stepped(wanted);
        QVERIFY(expected.size() > 3000 && expected.size() < 9000);

        Statement statement(fixture.db(), rowsSql);
        QStringList read;
        ReadAhead ahead(statement, wanted);
        while (const TranscriptRow* row = ahead.next()) {
            read.append(described(*row));
        }
        QCOMPARE(read, expected);
    }

    void tellsAFailedStep()
    {
        const Fixture fixture(9000, 40);
        // The library is told to stop a little way into the rows.
        int steps = 0;
        // SQLite calls this about every 100 instructions of its virtual machine. The 301st call
        // answers 1, which interrupts the step under way with an error.
        sqlite3_progress_handler(
            fixture.db(), 100, [](void* counted) { return ++*static_cast<int*>(counted) > 300 ? 1 : 0; }, &steps);
        Statement statement(fixture.db(), rowsSql);
        int read = 0;
        ReadAhead ahead(statement, everyRow);
        // next() answers null at an error as it does at the end; only failed() tells them apart.
        while (ahead.next() != nullptr) {
            ++read;
        }
        QVERIFY(ahead.failed());
        QVERIFY(read < 9000);
    }

    void canBeLeftPartWay()
    {
        // Enough rows for several batches, so that much is still unread when the reader is dropped
        // after one row.
        const Fixture fixture(20000, 40);
        Statement statement(fixture.db(), rowsSql);
        {
            ReadAhead ahead(statement, everyRow);
            QVERIFY(ahead.next() != nullptr);
        }
        // The reader stopped and let go of the statement, which can be stepped again from here.
        QVERIFY(statement.next());
    }
};

QTEST_GUILESS_MAIN(TestReadAhead)
#include "TestReadAhead.moc"
