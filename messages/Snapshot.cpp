#include "messages/Messages.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include "messages/FileCopy.h"
#include "messages/HistorySource.h"
#include "messages/SnapshotDirectory.h"
#include "messages/SpillDirectory.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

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
void prepareCopy(const QByteArray& database)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "DELETE FROM sqlite_stat1 WHERE tbl = 'chat'", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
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

MessagesDB::Opened MessagesDB::open(const HistorySource& source)
{
    std::shared_ptr<MessagesDB> store(new MessagesDB());
    if (std::optional<OpenFailure> failure = store->takeSnapshot(source)) {
        return { nullptr, failure };
    }
    return { std::move(store), std::nullopt };
}

std::optional<OpenFailure> MessagesDB::takeSnapshot(const HistorySource& source)
{
    if (std::optional<MessagesError> failure = source.check()) {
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
    if (std::optional<MessagesError> failure = source.fill(m_tmp)) {
        return *failure;
    }
    const QByteArray copy = QFile::encodeName(QDir(m_tmp.path()).filePath(u"chat.db"_s));
    prepareCopy(copy);
    if (sqlite3_open_v2(copy.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return MessagesError::openFailed;
    }
    // Reads the snapshot through a memory map, as far as the library's own ceiling allows; its pages
    // are the page cache's. Nobody else can write the snapshot, so the map never sees it change.
    sqlite3_exec(m_db, "PRAGMA mmap_size = 1099511627776", nullptr, nullptr, nullptr);
    // The export's ORDER BY sorts its rows in batches; helper threads of the library sort and merge
    // them while the statement goes on. They touch only the sort's own memory and files, and the
    // library joins them at the latest when the statement is finalised.
    sqlite3_exec(m_db, "PRAGMA threads = 4", nullptr, nullptr, nullptr);
    if (!hasSchema(m_db)) {
        return MessagesError::openFailed;
    }
    return std::nullopt;
}

MessagesDB::~MessagesDB()
{
    sqlite3_close(m_db);
}

}  // namespace quillo
