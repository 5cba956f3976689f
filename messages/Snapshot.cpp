#include "messages/Messages.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include "messages/FileCopy.h"
#include "messages/HistorySource.h"
#include "messages/SnapshotDirectory.h"
#include "messages/SpillDirectory.h"
#include "messages/database/Interrupter.h"
#include "messages/database/OutsideDatabase.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

// Every table the listing and the export read.
constexpr const char* historyTables[]
    = { "chat", "chat_handle_join", "handle", "chat_message_join", "message", "message_attachment_join", "attachment" };
constexpr const char* statisticsTables[] = { "sqlite_stat1" };

database::Bounds historyBounds(std::shared_ptr<database::Interrupter> interrupter)
{
    return {
        .longestValue = database::historyLongestValue, .deadline = std::nullopt, .interrupter = std::move(interrupter)
    };
}

// SQLite opens any file lazily, bytes that are no database included, and takes an empty file for
// an empty database. Reading the schema finds both: a history defines at least one table.
bool hasSchema(sqlite3* db)
{
    sqlite3_stmt* probe = nullptr;
    const bool read = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master LIMIT 1", -1, &probe, nullptr) == SQLITE_OK
        && sqlite3_step(probe) == SQLITE_ROW;
    sqlite3_finalize(probe);
    return read;
}

// Readies the private copy on a connection of its own, closed before the store's opens. Only the
// private copy is written, and nothing waits for the disk.
//
// Sets the planner's statistics of the chat table aside. Messages gathers them on a sample; with
// them, the planner takes the listing's chats one by one and first scans the whole message table
// to filter their lookups, which reads every message twice; without them, it reads the message
// table once, in order. Statistics change plans, never results.
//
// Then writes the write-ahead log into the database: the store reads every page straight from the
// map, instead of looking each one up in the log first. A fold that fails part-way leaves the log
// in charge of the pages it has not written, so the store reads the same contents either way.
//
// Answers false when the statistics are no table (a view or a virtual table in their place), as
// no history of Messages' has them. A copy that does not open is left to the store's own open.
bool prepareCopy(const QByteArray& database, const std::shared_ptr<database::Interrupter>& interrupter)
{
    const database::OutsideDatabase copy(database, SQLITE_OPEN_READWRITE, historyBounds(interrupter));
    sqlite3* const db = copy.connection();
    if (db != nullptr && !copy.onlyTables(statisticsTables)) {
        return false;
    }
    if (db != nullptr) {
        sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "DELETE FROM sqlite_stat1 WHERE tbl = 'chat'", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    return true;
}

// The copy of chat.db in the snapshot directory.
QByteArray copyPath(const SnapshotDirectory& directory)
{
    return QFile::encodeName(QDir(directory.path()).filePath(u"chat.db"_s));
}

// Removes what dead processes left, readies the directory of SQLite's own temporary files, then
// makes this store's snapshot directory.
std::variant<SnapshotDirectory, std::error_code> makeSnapshotDirectory()
{
    const QString temporary = temporaryDirectory();
    sweepSnapshotDirectories(temporary);
    if (const std::error_code error = useSpillDirectory(temporary)) {
        return error;
    }
    return SnapshotDirectory::make(temporary);
}

}  // namespace

const QString& MessagesDB::path()
{
    static const QString live = QDir(QDir::homePath()).filePath(u"Library/Messages/chat.db"_s);
    return live;
}

bool MessagesDB::hasAccess()
{
    return isReadableRegularFile(path());
}

MessagesDB::Opened MessagesDB::open()
{
    return open(*liveFolder());
}

MessagesDB::Opened MessagesDB::open(const HistorySource& source, std::shared_ptr<database::Interrupter> interrupter)
{
    std::shared_ptr<MessagesDB> store(
        new MessagesDB(interrupter ? std::move(interrupter) : std::make_shared<database::Interrupter>()));
    if (std::optional<OpenFailure> failure = store->takeSnapshot(source)) {
        return { nullptr, failure };
    }
    return { std::move(store), std::nullopt };
}

std::optional<OpenFailure> MessagesDB::takeSnapshot(const HistorySource& source)
{
    if (std::optional<MessagesError> failure = source.check(m_interrupter)) {
        return *failure;
    }
    // The connection is opened on one task and used on another, which a single-thread build of
    // SQLite does not allow.
    if (sqlite3_threadsafe() == 0) {
        return MessagesError::openFailed;
    }
    std::variant<SnapshotDirectory, std::error_code> made = makeSnapshotDirectory();
    if (const std::error_code* error = std::get_if<std::error_code>(&made)) {
        return *error;
    }
    m_tmp = std::move(std::get<SnapshotDirectory>(made));
    if (std::optional<MessagesError> failure = source.fill(m_tmp, m_interrupter)) {
        return *failure;
    }
    if (!prepareCopy(copyPath(m_tmp), m_interrupter)) {
        return source.refusedCopy();
    }
    m_db = openCopy();
    if (m_db == nullptr) {
        return source.refusedCopy();
    }
    // A view or a virtual table in a table's place is no history of Messages'.
    if (!hasSchema(m_db->connection()) || !m_db->onlyTables(historyTables)) {
        return source.refusedCopy();
    }
    if (m_interrupter->interrupted()) {
        return MessagesError::openFailed;
    }
    return std::nullopt;
}

std::unique_ptr<database::OutsideDatabase> MessagesDB::openCopy() const
{
    // Every use of a connection holds a lock of the store's or stays on one thread, so the
    // library's own lock around each call is left out; an interruption from another thread needs
    // neither.
    auto copy = std::make_unique<database::OutsideDatabase>(
        copyPath(m_tmp), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, historyBounds(m_interrupter));
    sqlite3* const db = copy->connection();
    if (db == nullptr) {
        return nullptr;
    }
    // Reads the snapshot through a memory map, as far as the library's own ceiling allows; its pages
    // are the page cache's. Nobody else can write the snapshot, so the map never sees it change.
    sqlite3_exec(db, "PRAGMA mmap_size = 1099511627776", nullptr, nullptr, nullptr);
    // The export's ORDER BY sorts its rows in batches; helper threads of the library sort and merge
    // them while the statement goes on. They touch only the sort's own memory and files, and the
    // library joins them at the latest when the statement is finalised.
    sqlite3_exec(db, "PRAGMA threads = 4", nullptr, nullptr, nullptr);
    return copy;
}

std::unique_ptr<AsideReader> MessagesDB::openAside() const
{
    std::unique_ptr<database::OutsideDatabase> db = openCopy();
    return db ? std::unique_ptr<AsideReader>(new AsideReader(std::move(db))) : nullptr;
}

AsideReader::AsideReader(std::unique_ptr<database::OutsideDatabase> db)
    : m_db(std::move(db))
{
}

AsideReader::~AsideReader() = default;

MessagesDB::MessagesDB(std::shared_ptr<database::Interrupter> interrupter)
    : m_interrupter(std::move(interrupter))
{
}

MessagesDB::~MessagesDB()
{
    m_db.reset();
}

sqlite3* MessagesDB::connection() const
{
    return m_db ? m_db->connection() : nullptr;
}

bool MessagesDB::interrupted() const
{
    return m_interrupter->interrupted();
}

}  // namespace quillo
