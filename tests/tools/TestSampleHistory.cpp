/*
 * Generates message databases from a seed and a size, then checks them with SQL queries. One
 * history of 20,000 messages is written before the first test and shared, through a read-only
 * connection, by the tests of its content; the tests of seeds, shapes and statistics write smaller
 * ones of their own in temporary directories. Most expectations are ranges, because the generator
 * draws at random, while counts it must hit exactly are compared for equality. The last hundredth
 * of each history's messages stays in the write-ahead log, which several of the numbers depend on.
 */
#include <memory>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "tests/tools/ChatDbProbe.h"
#include "tools/SampleHistory.h"

using quillo::tools::HistoryShape;
using quillo::tools::Statistics;
using quillo::tools::writeSampleHistory;
using quillo::tools::probe::archivedBody;
using quillo::tools::probe::columnBytes;
using quillo::tools::probe::copyDatabase;
using quillo::tools::probe::ReadOnlyDatabase;

using namespace Qt::StringLiterals;

// QTest can use these types as data columns only once they are registered. The macro specialises a
// global Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(HistoryShape)
Q_DECLARE_METATYPE(Statistics)

namespace {

// Bounds below are worked out from this size, so a change moves them along; it must stay large
// enough for the rare kinds of row to turn up.
constexpr qint64 sampleSize = 20000;

QString databaseUnder(const QString& home)
{
    return QDir(home).filePath(QStringLiteral("Library/Messages/chat.db"));
}

// Every row of the tables the application reads, in ROWID order.
QByteArray digestOf(const QString& database)
{
    // SQL promises no row order without ORDER BY, and two equal histories could then differ in
    // digest. A table name cannot be a bound parameter, so it is put into the query text, which is
    // fine for this fixed list.
    const ReadOnlyDatabase db(database);
    QByteArray digest;
    for (const char* table : { "handle", "chat", "chat_handle_join", "message", "chat_message_join", "attachment",
             "message_attachment_join" }) {
        digest += db.digest(QStringLiteral("SELECT * FROM %1 ORDER BY ROWID").arg(QLatin1String(table)));
    }
    return digest;
}

// What the sample must hold: a count from a query over the whole history, and its bounds.
struct Expectation
{
    // Becomes the name of the test row, so a failure says which kind of row is amiss.
    const char* name;
    const char* query;
    // Both bounds are inclusive; equal ones ask for an exact count, and 0 with 0 says that such
    // rows must not exist.
    qint64 low;
    qint64 high;
};

// Stands for no upper limit: a count of messages cannot pass the size of the history, so only the
// lower bound can fail.
constexpr qint64 many = sampleSize;

// Each query gives one number. substr(…, 5) drops the four characters of 'p:0/' to leave the bare
// guid. The per mille query sums a 0 or 1 for each row: 3,000 NULL texts among 15,000 plain
// messages give 1000 * 3000 / 15000 = 200, within 150 to 250. Multiplying first matters, as the
// division is between integers. In the check for dates going back, lag() is NULL for a chat's
// first message, and WHERE drops that row. Comparisons with a NULL text are not true either, so
// bodies held only in attributedBody do not count there.
constexpr Expectation expectations[] {
    { "reactions to messages of the history",
        "SELECT count(*) FROM message r JOIN message t"
        " ON r.associated_message_guid = 'p:0/' || t.guid WHERE r.associated_message_type BETWEEN 2000 AND 2005",
        1, many },
    { "reactions to nothing",
        "SELECT count(*) FROM message WHERE associated_message_type != 0"
        " AND substr(associated_message_guid, 5) NOT IN (SELECT guid FROM message)",
        0, 0 },
    { "removed reactions", "SELECT count(*) FROM message WHERE associated_message_type BETWEEN 3000 AND 3005", 1,
        many },
    { "system items of every type", "SELECT count(DISTINCT item_type) FROM message WHERE item_type != 0", 6, 6 },
    { "group renames", "SELECT count(*) FROM message WHERE item_type = 2 AND group_title IS NOT NULL", 1, many },
    { "attachment alone",
        "SELECT count(*) FROM message WHERE cache_has_attachments = 1 AND text = char(65532)"
        " AND ROWID IN (SELECT message_id FROM message_attachment_join)",
        1, many },
    { "attachment without text",
        "SELECT count(*) FROM message WHERE cache_has_attachments = 1"
        " AND text IS NULL",
        1, many },
    { "attachment with a caption",
        "SELECT count(*) FROM message WHERE cache_has_attachments = 1"
        " AND instr(text, char(65532)) > 0 AND length(text) > 1",
        1, many },
    { "MIME types", "SELECT count(DISTINCT mime_type) FROM attachment", 6, 6 },
    { "attachments without a MIME type", "SELECT count(*) FROM attachment WHERE mime_type IS NULL", 1, many },
    { "attachments of no message",
        "SELECT count(*) FROM attachment"
        " WHERE ROWID NOT IN (SELECT attachment_id FROM message_attachment_join)",
        0, 0 },
    { "per mille of bodies only in attributedBody",
        "SELECT 1000 * sum(text IS NULL) / count(*) FROM message"
        " WHERE item_type = 0 AND associated_message_type = 0 AND cache_has_attachments = 0",
        150, 250 },
    { "bodies of 128 bytes or more", "SELECT count(*) FROM message WHERE length(CAST(text AS BLOB)) >= 128", 1, many },
    { "dates in seconds", "SELECT count(*) FROM message WHERE date < 1000000000000", 1, many },
    { "dates in nanoseconds", "SELECT count(*) FROM message WHERE date > 1000000000000", 1, many },
    { "exact duplicates",
        "SELECT count(*) FROM (SELECT 1 FROM message WHERE item_type = 0"
        " GROUP BY handle_id, is_from_me, text, date HAVING count(*) > 1)",
        1, many },
    { "dates going back within a chat",
        "SELECT count(*) FROM (SELECT message_date < lag(message_date)"
        " OVER (PARTITION BY chat_id ORDER BY message_id) AS back FROM chat_message_join) WHERE back",
        0, 0 },
    { "join dates that are not the message's",
        "SELECT count(*) FROM message m JOIN chat_message_join j"
        " ON j.message_id = m.ROWID WHERE j.message_date != m.date",
        0, 0 },
    { "messages in no chat",
        "SELECT count(*) FROM message"
        " WHERE ROWID NOT IN (SELECT message_id FROM chat_message_join)",
        0, 0 },
    { "the Family group", "SELECT count(*) FROM chat WHERE style = 43 AND display_name = 'Family'", 1, 1 },
    { "groups sharing a name",
        "SELECT count(*) FROM (SELECT 1 FROM chat WHERE style = 43 AND display_name != ''"
        " GROUP BY display_name HAVING count(*) > 1)",
        1, many },
    { "unnamed groups", "SELECT count(*) FROM chat WHERE style = 43 AND display_name = ''", 1, many },
    { "long titles with awkward characters",
        "SELECT count(*) FROM chat WHERE length(display_name) > 60"
        " AND display_name GLOB '*[/:?*|<>\"%]*'",
        1, 1 },
    { "titles with combining marks", "SELECT count(*) FROM chat WHERE instr(display_name, char(769)) > 0", 1, many },
    { "numbers over both iMessage and SMS",
        "SELECT count(*) FROM (SELECT 1 FROM handle GROUP BY id"
        " HAVING count(DISTINCT service) > 1)",
        1, many },
    { "RCS handles", "SELECT count(*) FROM handle WHERE service = 'RCS'", 1, many },
    { "right-to-left bodies", "SELECT count(*) FROM message WHERE instr(text, char(1513)) > 0", 1, many },
    { "bodies of several lines", "SELECT count(*) FROM message WHERE instr(text, char(10)) > 0", 1, many },
    { "bodies with spaces at the ends", "SELECT count(*) FROM message WHERE text != trim(text)", 1, many },
};

}  // namespace

class TestSampleHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void holdsEveryKindOfRow_data();
    void holdsEveryKindOfRow();
    void textAndAttributedBodyAgree();
    void oneConversationHoldsAQuarter();
    void lastMessagesLiveOnlyInTheLog();
    void sameSeedGivesTheSameHistory();
    void spreadsAsTheShapeSays_data();
    void spreadsAsTheShapeSays();
    void writesTheStatisticsAsked_data();
    void writesTheStatisticsAsked();

private:
    // The X's are replaced by characters that make the name unique, and the directory is deleted
    // along with this object.
    QTemporaryDir m_home { QDir::tempPath() + QStringLiteral("/sample-XXXXXX") };
    // Opened only after the history is written, hence a pointer. Declared after m_home so that it
    // is destroyed first and the database is closed before its directory goes.
    std::unique_ptr<ReadOnlyDatabase> m_db;
};

void TestSampleHistory::initTestCase()
{
    // QTest runs no test slot if this one fails, so the tests can use m_db without checking it.
    QVERIFY(m_home.isValid());
    writeSampleHistory(m_home.path(), 7, sampleSize);
    m_db = std::make_unique<ReadOnlyDatabase>(databaseUnder(m_home.path()));
    // The total includes the messages still in the log, so it also shows that this connection
    // reads the log.
    QCOMPARE(m_db->number(QStringLiteral("SELECT count(*) FROM message")), sampleSize);
}

void TestSampleHistory::holdsEveryKindOfRow_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    for (const Expectation& expectation : expectations) {
        QTest::newRow(expectation.name) << QString::fromUtf8(expectation.query) << expectation.low << expectation.high;
    }
}

void TestSampleHistory::holdsEveryKindOfRow()
{
    QFETCH(QString, query);
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    const qint64 found = m_db->number(query);
    // The message carries the number found, which a plain QVERIFY would not show.
    QVERIFY2(found >= low && found <= high, qPrintable(QString::number(found)));
}

// The body in attributedBody is the text, byte for byte, wherever a message has both.
void TestSampleHistory::textAndAttributedBodyAgree()
{
    qint64 compared = 0;
    // Mismatches are gathered and checked after the loop: a QCOMPARE inside the lambda would
    // return from the lambda alone, and the list names every differing row at once.
    QList<qint64> differing;
    m_db->forEachRow(QStringLiteral("SELECT ROWID, text, attributedBody FROM message"
                                    " WHERE text IS NOT NULL AND attributedBody IS NOT NULL"),
        [&](sqlite3_stmt* row) {
            // A body that cannot be unpacked counts as differing. Columns follow the SELECT: 0 is
            // ROWID, 1 the text, 2 the archive.
            const auto body = archivedBody(columnBytes(row, 2));
            if (!body || body->bytes != columnBytes(row, 1)) {
                differing.append(sqlite3_column_int64(row, 0));
            }
            ++compared;
        });
    QCOMPARE(differing, QList<qint64>());
    // An empty list of differences proves nothing if few rows were compared, so more than 10,000
    // must have had both forms.
    QVERIFY(compared > sampleSize / 2);
}

void TestSampleHistory::oneConversationHoldsAQuarter()
{
    const qint64 busiest = m_db->number(
        QStringLiteral("SELECT count(*) AS n FROM chat_message_join GROUP BY chat_id ORDER BY n DESC LIMIT 1"));
    // A quarter would be 5,000 messages; chance is allowed for by taking anything from 4,000 to
    // 6,666.
    QVERIFY2(busiest >= sampleSize / 5 && busiest <= sampleSize / 3, qPrintable(QString::number(busiest)));
    QVERIFY(m_db->number(QStringLiteral("SELECT count(DISTINCT chat_id) FROM chat_message_join")) > 50);
}

void TestSampleHistory::lastMessagesLiveOnlyInTheLog()
{
    QTemporaryDir copy;
    // Copies the database without its log, so this connection sees only what has reached the main
    // file.
    const ReadOnlyDatabase mainOnly(copyDatabase(databaseUnder(m_home.path()), copy.path(), false));
    QCOMPARE(mainOnly.number(QStringLiteral("SELECT count(*) FROM message")), sampleSize - sampleSize / 100);
    // Of 20,000 messages, 19,800 are in the main file. The highest ROWID being the same number
    // shows that the 200 absent ones are the last, not a scattering.
    QCOMPARE(mainOnly.number(QStringLiteral("SELECT max(ROWID) FROM message")), sampleSize - sampleSize / 100);
}

void TestSampleHistory::sameSeedGivesTheSameHistory()
{
    QTemporaryDir first;
    QTemporaryDir again;
    QTemporaryDir other;
    writeSampleHistory(first.path(), 11, 3000);
    writeSampleHistory(again.path(), 11, 3000);
    // A third history with another seed guards the comparison: if the seed were ignored, or the
    // digest blind to content, the first check would pass all the same.
    writeSampleHistory(other.path(), 12, 3000);
    const QByteArray digest = digestOf(databaseUnder(first.path()));
    QCOMPARE(digestOf(databaseUnder(again.path())), digest);
    QVERIFY(digestOf(databaseUnder(other.path())) != digest);
}

void TestSampleHistory::spreadsAsTheShapeSays_data()
{
    QTest::addColumn<HistoryShape>("shape");
    QTest::addColumn<qint64>("chats");
    QTest::addColumn<double>("largestShare");  // of the busiest chat, within a tenth of it either way
    QTest::addColumn<bool>("largestIsGroup");
    // The fields a row does not set keep the defaults of HistoryShape, which this row tests on
    // their own.
    QTest::newRow("the default") << HistoryShape {} << qint64(18 + 40) << 0.26 << false;
    QTest::newRow("few chats, the busiest a group")
        << HistoryShape { .chats = 37, .busiestShare = 0.25, .busiestGroups = true } << qint64(37) << 0.25 << true;
    QTest::newRow("many small chats") << HistoryShape { .chats = 2000, .busiestShare = 0.03 } << qint64(2000) << 0.03
                                      << false;
    // Three chats split the half between them, so the largest should hold about 0.167 of the
    // messages, and 0.151 to 0.183 passes.
    QTest::newRow("three chats hold half")
        << HistoryShape { .chats = 500, .busiest = 3, .busiestShare = 0.5 } << qint64(500) << 0.5 / 3 << false;
}

// Each history holds 10,000 messages, as the largest chat's share is a matter of chance.
void TestSampleHistory::spreadsAsTheShapeSays()
{
    QFETCH(HistoryShape, shape);
    QFETCH(qint64, chats);
    QFETCH(double, largestShare);
    QFETCH(bool, largestIsGroup);
    constexpr qint64 messages = 10000;
    QTemporaryDir home;
    writeSampleHistory(home.path(), 5, messages, shape);
    const ReadOnlyDatabase db(databaseUnder(home.path()));
    QCOMPARE(db.number(QStringLiteral("SELECT count(*) FROM chat")), chats);
    // Used as a subquery twice below, once for its count and once for its chat, because each call
    // to number() takes a single value.
    const QString largest = QStringLiteral(
        "SELECT chat_id, count(*) AS n FROM chat_message_join GROUP BY chat_id ORDER BY n DESC LIMIT 1");
    const double share = static_cast<double>(db.number(u"SELECT n FROM (%1)"_s.arg(largest))) / messages;
    // For a share of 0.26 the chat must hold more than 2,340 and fewer than 2,860 of the 10,000
    // messages.
    QVERIFY2(share > largestShare * 0.9 && share < largestShare * 1.1, qPrintable(QString::number(share)));
    const qint64 style = db.number(u"SELECT style FROM chat WHERE ROWID = (SELECT chat_id FROM (%1))"_s.arg(largest));
    // 43 marks a group, as in the queries on group names above; the other chats have 45.
    QCOMPARE(style, largestIsGroup ? 43 : 45);
}

void TestSampleHistory::writesTheStatisticsAsked_data()
{
    QTest::addColumn<Statistics>("statistics");
    QTest::addColumn<qint64>("tables");  // of sqlite_stat1
    QTest::addColumn<bool>("exact");  // the message table's row count is the one it held when analysed
    QTest::newRow("sampled") << Statistics::sampled << qint64(1) << false;
    QTest::newRow("full") << Statistics::full << qint64(1) << true;
    // The last column is not looked at in this row, as the test ends once the table is known to be
    // absent.
    QTest::newRow("none") << Statistics::none << qint64(0) << false;
}

void TestSampleHistory::writesTheStatisticsAsked()
{
    QFETCH(Statistics, statistics);
    QFETCH(qint64, tables);
    QFETCH(bool, exact);
    constexpr qint64 messages = 3000;
    QTemporaryDir home;
    writeSampleHistory(home.path(), 5, messages, HistoryShape { .statistics = statistics });
    const ReadOnlyDatabase db(databaseUnder(home.path()));
    QCOMPARE(db.number(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")), tables);
    // Without the table the query below would fail, so there is nothing further to check.
    if (tables == 0) {
        return;
    }
    // The last 1% is written after ANALYZE, into the log.
    const qint64 counted = db.number(QStringLiteral(
        "SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE tbl = 'message' AND idx = 'message_idx_date'"));
    // The stat column is text that starts with the row count, and the cast keeps just that leading
    // number. With 3,000 messages a full analysis saw 2,970; the sampled one must give some other
    // figure, which tells the two apart.
    QCOMPARE(counted == messages - messages / 100, exact);
}

QTEST_GUILESS_MAIN(TestSampleHistory)
#include "TestSampleHistory.moc"
