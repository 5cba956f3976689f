/*
 * Checks the Messages database that HistoryWriter creates, by reading it back through read-only
 * connections. Two tests share a fixture whose last rows are added after startWalTail(), and
 * compare a copy made with the write-ahead log to a copy of chat.db alone. The others create a
 * small or empty history and look at its schema, its chat rows, or the refusal to write over an
 * existing database. Every test works in a temporary home of its own, made by init() and dropped
 * by cleanup().
 */
#include <algorithm>
#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "tests/tools/ChatDbProbe.h"
#include "tools/ArchivedString.h"
#include "tools/HistoryWriter.h"

using quillo::tools::HistoryWriter;
using quillo::tools::MessageRow;
using quillo::tools::probe::copyDatabase;
using quillo::tools::probe::ReadOnlyDatabase;

namespace {

// Every table, index and trigger of a recent real chat.db (sqlite_* objects aside).
constexpr const char* realObjects = R"(
table _SqliteDatabaseProperties attachment chat chat_handle_join chat_lookup chat_message_join
    chat_recoverable_message_join chat_service deleted_messages handle index_state_metrics kvtable message
    message_attachment_join message_processing_task persistent_tasks recoverable_message_part
    scheduled_messages_pending_cloudkit_delete sync_chat_slice sync_deleted_attachments sync_deleted_chats
    sync_deleted_messages unsynced_removed_recoverable_messages
index attachment_idx_ck_sync_state attachment_idx_is_sticker attachment_idx_is_sticker_pgen_state
    attachment_idx_purged_attachments_v2 chat_handle_join_idx_handle_id chat_idx_chat_identifier
    chat_idx_chat_identifier_service_name chat_idx_chat_room_name_service_name chat_idx_ck_sync_state
    chat_idx_group_id chat_idx_is_archived chat_idx_is_archived_is_filtered chat_idx_is_filtered
    chat_message_join_idx_chat_id chat_message_join_idx_message_date_and_id
    chat_message_join_idx_message_date_id_chat_id chat_message_join_idx_message_date_only
    chat_message_join_idx_message_id_only chat_message_join_idx_metrics_rebuild
    chat_recoverable_message_join_message_id_idx handle_idx_id message_attachment_join_idx_attachment_id
    message_attachment_join_idx_message_id message_idx_associated_message2 message_idx_cache_has_attachments
    message_idx_ck_sync_state_service message_idx_composite_scheduled_message message_idx_date
    message_idx_expire_state message_idx_failed message_idx_fallback_hash message_idx_handle message_idx_handle_id
    message_idx_indexed_messages_guid message_idx_invalid_index_state
    message_idx_isRead_1_isFromMe_0_itemType_0_isFinished_1_isSystemMessage_0 message_idx_isRead_isFromMe_itemType
    message_idx_is_pending_satellite_message message_idx_is_read message_idx_is_scheduled_message
    message_idx_is_sent_is_from_me_error message_idx_is_time_sensitive message_idx_other_handle
    message_idx_pending_indexing_messages message_idx_schedule_state message_idx_thread_originator_guid
    message_idx_undelivered_one_to_one_imessage message_idx_unread_finished_not_from_me_newest_first
    message_idx_was_downgraded message_processing_task_idx_guid_task_flags persistent_tasks_exec_sort
    persistent_tasks_report
trigger add_to_deleted_messages add_to_sync_deleted_attachments add_to_sync_deleted_messages after_delete_on_chat
    after_delete_on_chat_handle_join after_delete_on_chat_message_join after_delete_on_chat_recoverable_message_join
    after_delete_on_message after_delete_on_message_attachment_join after_insert_on_chat_message_join
    after_insert_on_message_attachment_join chat_service_on_insert_chat_message_join
    delete_associated_messages_after_delete_on_message index_metrics_delete_propagation
    index_metrics_insert_propagation index_metrics_update_propagation message_index_state_clear
    message_index_state_propagation update_last_failed_message_date update_message_date_after_update_on_message
)";

// Turns the word list into entries such as "index handle_idx_id", the form in which the schema
// test reads sqlite_master. The words table, index and trigger switch the type for all names after
// them, across line breaks, so no object in the list can bear one of those names.
QSet<QString> expectedObjects()
{
    QSet<QString> objects;
    QString type;
    for (const QString& word :
        QString::fromLatin1(realObjects).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("table") || word == QLatin1String("index") || word == QLatin1String("trigger")) {
            type = word;
        } else {
            objects.insert(type + QLatin1Char(' ') + word);
        }
    }
    return objects;
}

// Counts what is not a table, so the expected number follows from realObjects and needs no change
// of its own when the list grows.
qint64 indexAndTriggerCount()
{
    const QSet<QString> objects = expectedObjects();
    return std::count_if(objects.begin(), objects.end(),
        [](const QString& object) { return !object.startsWith(QLatin1String("table ")); });
}

// Stores the same text twice, plain and archived in attributedBody, as the columns of one row.
MessageRow textRow(qint64 chat, qint64 handle, qint64 date, const QString& text)
{
    return { .chat = chat,
        .handle = handle,
        .date = date,
        .text = text,
        .attributedBody = quillo::tools::archivedAttributedString(text) };
}

// Two messages in chat.db, then a new person and two more messages in the write-ahead log.
QString writeHistoryWithTail(const QString& home)
{
    // The rows are chosen so that the counts differ with and without the log. Before the tail
    // there are 2 handles, 2 messages and 1 attachment; with it there are 3 handles, 4 messages
    // and 3 attachments. The tests state these totals as numbers, so a row added here changes
    // them.
    HistoryWriter writer(home);
    const qint64 ann = writer.addHandle(QStringLiteral("+33612345678"));
    const qint64 pair = writer.addChat({ ann });
    // The two early dates have nine digits and the two in the tail eighteen, so one database holds
    // both magnitudes.
    writer.addMessage(textRow(pair, ann, 600000000, QStringLiteral("early")));
    // U+FFFC is the object replacement character, which stands in the text where the attachment
    // goes.
    writer.addMessage({ .chat = pair,
        .handle = ann,
        .date = 600000100,
        .fromMe = true,
        .text = QStringLiteral("\uFFFC"),
        .attachmentMimeTypes = { QStringLiteral("image/jpeg") } });
    // This handle belongs to no chat; it shows that a handle is stored without one, and makes the
    // second of the two expected in chat.db alone.
    writer.addHandle(QStringLiteral("cy@example.com"));
    writer.startWalTail();
    const qint64 bob = writer.addHandle(QStringLiteral("bob@example.com"));
    const qint64 group = writer.addChat({ ann, bob }, QStringLiteral("Friends"));
    writer.addMessage(textRow(group, bob, 700000000000000000, QStringLiteral("late")));
    // No text is given, and the tests expect NULL in that column. The empty MIME type is likewise
    // expected to be stored as NULL.
    writer.addMessage({ .chat = group,
        .date = 700000000100000000,
        .fromMe = true,
        .attachmentMimeTypes = { QStringLiteral("application/pdf"), QString() } });
    // The writer is finished and then destroyed on return, yet the callers need the -wal file
    // beside chat.db. SQLite normally folds the log into the database and deletes it when the last
    // connection closes, so the tests check that it is still there.
    writer.finish();
    return writer.databasePath();
}

}  // namespace

class TestHistoryWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void tailLivesOnlyInTheWriteAheadLog();
    void tailIsWrittenOverTheWholeSchema();
    void schemaHasEveryObjectOfARealDatabase();
    void columnsTheApplicationReadsExist_data();
    void columnsTheApplicationReadsExist();
    void chatsLookLikeRealOnes();
    void refusesToReplaceADatabase();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

// HistoryWriter throws when the home already has a database, so each test function, and each data
// row, needs a fresh folder.
void TestHistoryWriter::init()
{
    m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/home-XXXXXX"));
    QVERIFY(m_home->isValid());
}

void TestHistoryWriter::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder and the databases in it.
    m_home.reset();
}

void TestHistoryWriter::tailLivesOnlyInTheWriteAheadLog()
{
    const QString live = writeHistoryWithTail(m_home->path());
    for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        QVERIFY2(QFileInfo::exists(live + suffix), qPrintable(live + suffix));
    }
    QVERIFY(QFileInfo(live + QStringLiteral("-wal")).size() > 0);

    // The folders are declared before the connections, so the connections are closed first and the
    // folders deleted after them.
    QTemporaryDir whole;
    QTemporaryDir mainOnly;
    const ReadOnlyDatabase withLog(copyDatabase(live, whole.path(), true));
    // Without its -wal, the copy shows only what is in the main file; opening the live database
    // would bring in the log's rows as well.
    const ReadOnlyDatabase withoutLog(copyDatabase(live, mainOnly.path(), false));
    QCOMPARE(withLog.texts(QStringLiteral("PRAGMA journal_mode")), QStringList { QStringLiteral("wal") });
    // Four messages give three texts, because the last one has only attachments and its text is
    // NULL.
    QCOMPARE(withLog.texts(QStringLiteral("SELECT text FROM message WHERE text IS NOT NULL ORDER BY ROWID")),
        (QStringList { QStringLiteral("early"), QStringLiteral("\uFFFC"), QStringLiteral("late") }));
    QCOMPARE(withLog.number(QStringLiteral("SELECT count(*) FROM message")), 4);
    QCOMPARE(withLog.number(QStringLiteral("SELECT count(*) FROM attachment")), 3);
    QCOMPARE(withLog.number(QStringLiteral("SELECT count(*) FROM attachment WHERE mime_type IS NULL")), 1);
    // Both messages in the main file have a text, so no filter is needed; "late" must be missing
    // here.
    QCOMPARE(withoutLog.texts(QStringLiteral("SELECT text FROM message ORDER BY ROWID")),
        (QStringList { QStringLiteral("early"), QStringLiteral("\uFFFC") }));
    QCOMPARE(withoutLog.number(QStringLiteral("SELECT count(*) FROM attachment")), 1);
    // Ann and Cy are in the main file; Bob came after startWalTail().
    QCOMPARE(withoutLog.number(QStringLiteral("SELECT count(*) FROM handle")), 2);
}

// The indexes and triggers are in chat.db itself, so the rows of the tail went in with them.
void TestHistoryWriter::tailIsWrittenOverTheWholeSchema()
{
    const QString live = writeHistoryWithTail(m_home->path());
    QTemporaryDir whole;
    QTemporaryDir mainOnly;
    const ReadOnlyDatabase withLog(copyDatabase(live, whole.path(), true));
    const ReadOnlyDatabase withoutLog(copyDatabase(live, mainOnly.path(), false));
    // The indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have a NULL sql. They are
    // left out because realObjects does not list them.
    const QString objects = QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('index', 'trigger')"
                                           " AND sql IS NOT NULL");
    QCOMPARE(withoutLog.number(objects), indexAndTriggerCount());
    // A message counts here only when its chat_message_join row carries the same date, so 4 means
    // that the dates agree on both sides of the tail's start.
    QCOMPARE(withLog.number(QStringLiteral("SELECT count(*) FROM message m JOIN chat_message_join j"
                                           " ON j.message_id = m.ROWID AND j.message_date = m.date")),
        4);
    // This counts messages, not attachments: the image's message and the one with two files make
    // 2, though there are 3 attachments.
    QCOMPARE(withLog.number(QStringLiteral("SELECT count(*) FROM message WHERE cache_has_attachments = 1")), 2);
    // The two messages of the group chat have a room name; those of the chat with Ann alone must
    // not match.
    QCOMPARE(withLog.number(QStringLiteral("SELECT count(*) FROM message WHERE cache_roomnames LIKE 'chat%'")), 2);
}

void TestHistoryWriter::schemaHasEveryObjectOfARealDatabase()
{
    HistoryWriter writer(m_home->path());
    const QString path = writer.databasePath();
    writer.finish();

    QSet<QString> objects;
    // In LIKE, '_' stands for any one character, but _SqliteDatabaseProperties is still kept,
    // since its name does not start with "sqlite".
    for (const QString& object : ReadOnlyDatabase(path).texts(
             QStringLiteral("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"))) {
        objects.insert(object);
    }
    // The sets must be equal, so an object too many fails the test just as a missing one does.
    QCOMPARE(objects, expectedObjects());
}

void TestHistoryWriter::columnsTheApplicationReadsExist_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    const QList<std::pair<const char*, const char*>> columns { { "chat", "display_name" },
        { "chat", "chat_identifier" }, { "chat", "style" }, { "chat", "service_name" },
        { "chat_handle_join", "chat_id" }, { "chat_handle_join", "handle_id" }, { "handle", "id" },
        { "handle", "service" }, { "message", "date" }, { "message", "is_from_me" }, { "message", "text" },
        { "message", "attributedBody" }, { "message", "handle_id" }, { "message", "cache_has_attachments" },
        { "message", "associated_message_type" }, { "message", "associated_message_guid" }, { "message", "item_type" },
        { "chat_message_join", "chat_id" }, { "chat_message_join", "message_id" },
        { "chat_message_join", "message_date" }, { "message_attachment_join", "message_id" },
        { "message_attachment_join", "attachment_id" }, { "attachment", "mime_type" }, { "attachment", "filename" },
        { "attachment", "transfer_name" } };
    // Each pair becomes a test row named like "chat.style", so a failure tells which column is
    // gone.
    for (const auto& [table, column] : columns) {
        QTest::addRow("%s.%s", table, column) << QString::fromLatin1(table) << QString::fromLatin1(column);
    }
}

void TestHistoryWriter::columnsTheApplicationReadsExist()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    HistoryWriter writer(m_home->path());
    const QString path = writer.databasePath();
    writer.finish();
    QCOMPARE(ReadOnlyDatabase(path).number(
                 QStringLiteral("SELECT count(*) FROM pragma_table_info('%1') WHERE name = '%2'").arg(table, column)),
        1);
}

void TestHistoryWriter::chatsLookLikeRealOnes()
{
    HistoryWriter writer(m_home->path());
    const qint64 ann = writer.addHandle(QStringLiteral("+33612345678"), QStringLiteral("SMS"));
    const qint64 bob = writer.addHandle(QStringLiteral("bob@example.com"));
    // The three chats cover an empty display name, the default one, and std::nullopt, which is
    // expected to be stored as NULL and not as ''.
    writer.addChat({ ann }, QString(), QStringLiteral("SMS"));
    writer.addChat({ ann, bob });
    writer.addChat({ bob }, std::nullopt);
    const QString path = writer.databasePath();
    writer.finish();

    const ReadOnlyDatabase db(path);
    // In SQL, joining NULL with || makes the whole result NULL, so coalesce spells out the two
    // columns that may hold it.
    const QStringList chats = db.texts(QStringLiteral(
        "SELECT guid || '|' || style || '|' || chat_identifier || '|' || service_name || '|'"
        " || coalesce(display_name, 'NULL') || '|' || coalesce(room_name, 'NULL') FROM chat ORDER BY ROWID"));
    QCOMPARE(chats.size(), 3);
    // The style is the character code of the sign in the middle of the guid: 45 is '-' for a chat
    // with one person, 43 is '+' for a group.
    QCOMPARE(chats[0], QStringLiteral("SMS;-;+33612345678|45|+33612345678|SMS||NULL"));
    // A group's identifier is "chat" and 18 digits the test does not know beforehand. The pattern
    // captures it from the guid, and \1 demands the same value again as chat_identifier and as
    // room_name. The nothing between the last two bars is the empty display name.
    QVERIFY2(QRegularExpression(QStringLiteral("^iMessage;\\+;(chat\\d{18})\\|43\\|\\1\\|iMessage\\|\\|\\1$"))
                 .match(chats[1])
                 .hasMatch(),
        qPrintable(chats[1]));
    QCOMPARE(chats[2], QStringLiteral("iMessage;-;bob@example.com|45|bob@example.com|iMessage|NULL|NULL"));
    // One handle in the first chat, two in the group and one in the last make 4.
    QCOMPARE(db.number(QStringLiteral("SELECT count(*) FROM chat_handle_join")), 4);
}

void TestHistoryWriter::refusesToReplaceADatabase()
{
    {
        // This writer goes out of scope without finish(); the count at the end shows that its
        // handle was stored all the same.
        HistoryWriter writer(m_home->path());
        writer.addHandle(QStringLiteral("ann@example.com"));
    }
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, HistoryWriter { m_home->path() });
    // No writer exists to ask for the path, so it is spelled out. The one handle still there
    // proves that the refused attempt left the first database as it was.
    const QString path = m_home->filePath(QStringLiteral("Library/Messages/chat.db"));
    QCOMPARE(ReadOnlyDatabase(path).number(QStringLiteral("SELECT count(*) FROM handle")), 1);
}

QTEST_GUILESS_MAIN(TestHistoryWriter)
#include "TestHistoryWriter.moc"
