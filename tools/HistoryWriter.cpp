/*
 * Writes a synthetic Messages history into HOME/Library/Messages/chat.db. Handles come first, then
 * chats that name them, then messages that name a chat, because each step looks up what the one
 * before it recorded. Rows are loaded in one transaction without journal, indexes or triggers;
 * enterWal then adds these and switches to WAL mode. Rows added after startWalTail stay in the
 * log, which finish leaves beside the database. GUIDs and attachment details derive from the seed,
 * a tag and a running number. Once close has dropped the statements, every add method throws.
 */
#include "tools/HistoryWriter.h"

#include <algorithm>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <sqlite3.h>

#include "tools/Attachments.h"
#include "tools/ChatDbSchema.h"
#include "tools/Random.h"
#include "tools/Statement.h"

namespace quillo::tools {

namespace {

// Tags that keep the GUIDs of different tables apart.
enum GuidTag : quint64
{
    // The values go into guidOf and hashOf with the seed, so chat 1 and message 1 get separate
    // inputs. Renumbering the tags changes what a given seed produces.
    chatTag = 1,
    messageTag,
    attachmentTag,
    // Used with hashOf rather than guidOf: it picks an attachment's facts and path.
    attachmentFileTag,
    accountTag,
    databaseTag,
};

// A date of exactly this value still counts as seconds.
constexpr qint64 largestSeconds = 1'000'000'000'000;  // larger raw dates are nanoseconds
// The metrics triggers count states 0, 1 and 3 only, so rows with this state leave
// index_state_metrics at its zeros.
constexpr int indexedState = 2;  // index_state of messages already indexed

const QString iMessageService = QStringLiteral("iMessage");
const QString myAddress = QStringLiteral("quillo.sample@icloud.com");
const QString myNumber = QStringLiteral("+15555550100");

bool isIMessage(const QString& service)
{
    return service == iMessageService;
}

// The account of the Mac's user that a chat or message of the service goes through.
QString accountFor(const QString& service)
{
    return isIMessage(service) ? QStringLiteral("E:") + myAddress : QStringLiteral("P:") + myNumber;
}

QString callerIdFor(const QString& service)
{
    return isIMessage(service) ? myAddress : myNumber;
}

// NULL for an e-mail address. A number takes the country of its listed prefix, so one starting
// with +44 gives gb; whatever matches none, +15555550100 for instance, gives us.
std::optional<QString> countryOf(const QString& id)
{
    if (id.contains(QLatin1Char('@'))) {
        return std::nullopt;
    }
    static const QList<std::pair<QLatin1StringView, QLatin1StringView>> prefixes {
        { QLatin1StringView("+33"), QLatin1StringView("fr") }, { QLatin1StringView("+44"), QLatin1StringView("gb") },
        { QLatin1StringView("+49"), QLatin1StringView("de") }, { QLatin1StringView("+81"), QLatin1StringView("jp") }
    };
    for (const auto& [prefix, country] : prefixes) {
        if (id.startsWith(prefix)) {
            return QString(country);
        }
    }
    return QStringLiteral("us");
}

// 756,000,000,000,000,000 becomes 756,000,000, while 756,000,000 is returned as it is.
qint64 secondsOf(qint64 date)
{
    return date > largestSeconds ? date / 1'000'000'000 : date;
}

// Creates HOME/Library/Messages and returns the path of chat.db there, which must not exist yet.
QString newDatabasePath(const QString& home)
{
    const QString folder = home + QStringLiteral("/Library/Messages");
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot create " + QFile::encodeName(folder).toStdString());
    }
    const QString path = folder + QStringLiteral("/chat.db");
    // A leftover log or index counts as well: finish takes the presence of these two files as
    // proof that closing kept them.
    for (const char* suffix : { "", "-wal", "-shm" }) {
        const QString file = path + QLatin1StringView(suffix);
        if (QFile::exists(file)) {
            throw std::runtime_error(QFile::encodeName(file).toStdString() + " already exists; refusing to replace it");
        }
    }
    return path;
}

}  // namespace

// Statements prepared once and run for every row. They belong to the connection and must be gone
// before it closes.
struct HistoryWriter::Statements
{
    explicit Statements(sqlite3* db);

    Statement handle;
    Statement chat;
    Statement chatHandle;
    Statement chatService;
    Statement message;
    Statement chatMessage;
    Statement attachment;
    Statement messageAttachment;
};

// Preparing fails unless the tables exist, so createTables builds this last. The order of the
// question marks is the order of the arguments at each run call; a column added here needs its
// argument in the same place there.
HistoryWriter::Statements::Statements(sqlite3* db)
    : handle(db, "INSERT INTO handle (id, country, service) VALUES (?, ?, ?)")
    , chat(db,
          "INSERT INTO chat (guid, style, state, account_id, chat_identifier, service_name, room_name, account_login,"
          " display_name, group_id, last_addressed_handle, successful_query)"
          " VALUES (?, ?, 3, ?, ?, ?, ?, ?, ?, ?, ?, 1)")
    , chatHandle(db, "INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?, ?)")
    , chatService(db, "INSERT OR IGNORE INTO chat_service (service, chat) VALUES (?, ?)")
    , message(db,
          "INSERT INTO message (guid, text, handle_id, service, account, account_guid, date, date_read,"
          " date_delivered, is_delivered, is_finished, is_from_me, is_read, is_sent, attributedBody,"
          " cache_has_attachments, cache_roomnames, associated_message_guid, associated_message_type, item_type,"
          " group_action_type, other_handle, group_title, destination_caller_id, was_data_detected, part_count,"
          " version, index_state)"
          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 10, ?)")
    , chatMessage(
          db, "INSERT INTO chat_message_join (chat_id, message_id, message_date, index_state) VALUES (?, ?, ?, ?)")
    , attachment(db,
          "INSERT INTO attachment (guid, original_guid, created_date, start_date, filename, uti, mime_type,"
          " transfer_state, is_outgoing, transfer_name, total_bytes) VALUES (?, ?, ?, ?, ?, ?, ?, 5, ?, ?, ?)")
    , messageAttachment(db, "INSERT INTO message_attachment_join (message_id, attachment_id) VALUES (?, ?)")
{
}

HistoryWriter::HistoryWriter(const QString& home, quint64 seed, Statistics statistics)
    : m_path(newDatabasePath(home))
    , m_seed(seed)
    , m_statistics(statistics)
{
    if (sqlite3_open_v2(
            QFile::encodeName(m_path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // Copied before close, since the text belongs to the connection. A failed open usually
        // still yields a handle that has to be closed.
        const std::string message = sqlite3_errmsg(m_db);
        close();
        throw std::runtime_error("cannot create " + QFile::encodeName(m_path).toStdString() + ": " + message);
    }
    try {
        createTables();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection is closed here.
        close();
        throw;
    }
}

void HistoryWriter::createTables()
{
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Without a journal nothing can be rolled back: a failed load leaves an unusable file. The
    // negative cache size is in KiB, which makes 256 MiB. These settings come before BEGIN because
    // synchronous cannot change inside a transaction.
    execute(m_db,
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;"
        " PRAGMA temp_store=MEMORY;",
        "cannot set up the database");
    execute(m_db, chatDbTables(), "cannot create the tables");
    execute(m_db, "INSERT INTO index_state_metrics (id) VALUES (1); BEGIN", "cannot start writing");
    Statement(m_db,
        "INSERT INTO _SqliteDatabaseProperties (key, value) VALUES ('_ClientVersion', '18026'),"
        " ('_UniqueIdentifier', ?)")
        .run(guidOf(m_seed, databaseTag, 0));
    m_statements = std::make_unique<Statements>(m_db);
}

// An exception must not leave a destructor, so a failure only becomes a warning. Call finish
// directly to learn of it.
HistoryWriter::~HistoryWriter()
{
    try {
        finish();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

// The table is UNIQUE on id and service together: one number under two services makes two handles,
// the same pair twice is refused. The id is remembered because a one-to-one chat uses it as its
// identifier.
qint64 HistoryWriter::addHandle(const QString& id, const QString& service)
{
    statements().handle.run(id, countryOf(id), service);
    const qint64 handle = sqlite3_last_insert_rowid(m_db);
    m_handleIds.insert(handle, id);
    return handle;
}

qint64 HistoryWriter::addChat(
    const QList<qint64>& handles, const std::optional<QString>& displayName, const QString& service)
{
    // An empty list counts as a group too, so first() below is reached only with exactly one
    // handle.
    const bool group = handles.size() != 1;
    if (!group && !m_handleIds.contains(handles.first())) {
        throw std::runtime_error("a one-to-one chat needs a handle written before it");
    }
    const quint64 number = static_cast<quint64>(m_chats.size()) + 1;
    // Padded to 18 digits: a remainder of 42 gives chat000000000000000042.
    const QString identifier = group
        ? QStringLiteral("chat%1").arg(
            hashOf(m_seed, chatTag, number) % 1'000'000'000'000'000'000ULL, 18, 10, QLatin1Char('0'))
        : m_handleIds.value(handles.first());
    const std::optional<QString> roomName = group ? std::optional(identifier) : std::nullopt;
    statements().chat.run(service + (group ? QStringLiteral(";+;") : QStringLiteral(";-;")) + identifier,
        group ? 43 : 45, guidOf(m_seed, accountTag, 0), identifier, service, roomName, accountFor(service), displayName,
        guidOf(m_seed, chatTag, number), callerIdFor(service));
    // Read before the join rows are inserted, as each of those would replace the last ROWID. The
    // same holds in addMessage.
    const qint64 chat = sqlite3_last_insert_rowid(m_db);
    for (const qint64 handle : handles) {
        statements().chatHandle.run(chat, handle);
    }
    statements().chatService.run(service, chat);
    // Kept for addMessage, which is given only the chat's ROWID but needs its service and room
    // name.
    m_chats.insert(chat, { service, roomName });
    return chat;
}

qint64 HistoryWriter::addMessage(const MessageRow& row)
{
    const auto chat = m_chats.constFind(row.chat);
    if (chat == m_chats.constEnd()) {
        throw std::runtime_error("a message needs a chat written before it");
    }
    // The offsets below are in seconds and must be scaled to the date: 40 seconds add 40 to
    // 756,000,000 but 40,000,000,000 to a date in nanoseconds.
    const qint64 unit = row.date > largestSeconds ? 1'000'000'000 : 1;
    const bool iMessage = isIMessage(chat->service);
    const bool ordinary = row.itemType == 0;
    // A sent message gets a read date only over iMessage; 0 stands for none.
    const qint64 dateRead = row.fromMe ? (iMessage ? row.date + 95 * unit : 0) : row.date + 40 * unit;
    const qint64 dateDelivered = row.fromMe ? row.date + 2 * unit : 0;
    const bool attached = row.hasAttachments || !row.attachmentMimeTypes.isEmpty();
    const std::optional<QString> associated
        = row.associatedMessageGuid.isEmpty() ? std::nullopt : std::optional(row.associatedMessageGuid);
    // Parts are counted for ordinary messages only; reactions and items store NULL. Set in two
    // steps: GCC 12 at -O3 takes the conditional form for possibly uninitialised.
    std::optional<qint64> partCount;
    if (ordinary) {
        // No listed attachment still makes one part; three make three.
        partCount.emplace(std::max<qint64>(1, row.attachmentMimeTypes.size()));
    }
    // The GUID is made from the ROWID this insert is expected to get, so that messageGuid gives
    // the same one later. That holds while ROWIDs follow one another without gaps.
    statements().message.run(messageGuid(m_lastMessage + 1), row.text, row.handle, chat->service,
        accountFor(chat->service), guidOf(m_seed, accountTag, 0), row.date, dateRead, dateDelivered, row.fromMe,
        !row.fromMe, row.fromMe, row.attributedBody, attached, chat->roomName, associated, row.associatedMessageType,
        row.itemType, row.groupActionType, row.otherHandle, row.groupTitle, callerIdFor(chat->service),
        ordinary && row.text.has_value(), partCount, indexedState);
    m_lastMessage = sqlite3_last_insert_rowid(m_db);
    statements().chatMessage.run(row.chat, m_lastMessage, row.date, indexedState);
    writeAttachments(m_lastMessage, row);
    return m_lastMessage;
}

void HistoryWriter::writeAttachments(qint64 message, const MessageRow& row)
{
    for (const QString& mimeType : row.attachmentMimeTypes) {
        statements().messageAttachment.run(message, addAttachment(mimeType, row.date, row.fromMe));
    }
}

qint64 HistoryWriter::addAttachment(const QString& mimeType, qint64 date, bool outgoing)
{
    // Counted up before use, so each attachment has its own number, and with it its own GUID and
    // hash, whatever its type.
    const quint64 number = static_cast<quint64>(++m_lastAttachment);
    const QString guid = guidOf(m_seed, attachmentTag, number);
    const quint64 hash = hashOf(m_seed, attachmentFileTag, number);
    const AttachmentFacts facts = attachmentFacts(mimeType, hash);
    const qint64 created = secondsOf(date);
    const std::optional<QString> mime = mimeType.isEmpty() ? std::nullopt : std::optional(mimeType);
    statements().attachment.run(guid, guid, created, created, attachmentPath(guid, facts.transferName, hash), facts.uti,
        mime, outgoing, facts.transferName, facts.totalBytes);
    return sqlite3_last_insert_rowid(m_db);
}

// Computed from the number alone, without a query, so it also works for a message not yet written.
QString HistoryWriter::messageGuid(qint64 message) const
{
    return guidOf(m_seed, messageTag, static_cast<quint64>(message));
}

// With no journal, the rows written so far are in chat.db already. Creating the indexes reads the
// whole message table once per index, which memory-mapped reads make cheaper; so does ANALYZE. The checkpoint after
// the switch to WAL mode leaves the log empty, so that it holds nothing but what follows.
void HistoryWriter::enterWal()
{
    execute(m_db, "COMMIT; PRAGMA mmap_size=2147418112", "cannot commit the rows");
    execute(m_db, chatDbIndexes(), "cannot create the indexes");
    execute(m_db, chatDbTriggers(), "cannot create the triggers");
    // After the indexes, so that they get statistics, and before WAL mode, so that the statistics
    // land in chat.db.
    analyze();
    execute(m_db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA synchronous=NORMAL",
        "cannot switch to WAL mode");
    execute(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", "cannot checkpoint");
}

// A limit of 0 reads every row of every index.
void HistoryWriter::analyze()
{
    // Any other setting writes no statistics at all.
    if (m_statistics == Statistics::sampled) {
        execute(m_db, "PRAGMA analysis_limit=400; ANALYZE", "cannot analyze the database");
    } else if (m_statistics == Statistics::full) {
        execute(m_db, "PRAGMA analysis_limit=0; ANALYZE", "cannot analyze the database");
    }
}

// A second call, or one after finish, does nothing. Later rows go through the same add methods,
// now with indexes and triggers in force.
void HistoryWriter::startWalTail()
{
    if (m_inTail || !m_db) {
        return;
    }
    enterWal();
    execute(m_db, "BEGIN", "cannot start writing");
    m_inTail = true;
}

void HistoryWriter::finish()
{
    if (!m_db) {
        return;
    }
    try {
        if (m_inTail) {
            execute(m_db, "COMMIT", "cannot commit the rows");
        } else {
            // With no tail, enterWal also commits the load, and its checkpoint leaves an empty log
            // behind.
            enterWal();
        }
    } catch (...) {
        // Closing clears m_db, so the destructor's own call to finish returns at once instead of
        // trying again.
        close();
        throw;
    }
    close();
    // Checked only after closing, the moment at which SQLite would remove them.
    if (!QFile::exists(m_path + QStringLiteral("-wal")) || !QFile::exists(m_path + QStringLiteral("-shm"))) {
        throw std::runtime_error("SQLite removed the write-ahead log on closing");
    }
}

// The connection was opened with SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE and automatic checkpoints are
// off, so closing it leaves the log and its index as they are; after a checkpoint, SQLite would
// delete both.
void HistoryWriter::close()
{
    // First the statements: sqlite3_close refuses a connection that still has unfinalized ones and
    // would leave it open.
    m_statements.reset();
    sqlite3_close(m_db);
    m_db = nullptr;
}

// The add methods reach the database through here, so a call after close ends in an exception
// instead of using a closed connection.
HistoryWriter::Statements& HistoryWriter::statements()
{
    if (!m_statements) {
        throw std::runtime_error("the history is finished: nothing more can be written");
    }
    return *m_statements;
}

QString HistoryWriter::databasePath() const
{
    return m_path;
}

}  // namespace quillo::tools
