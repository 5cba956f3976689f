#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>

#include "messages/SnapshotDirectory.h"

struct sqlite3;

namespace quillo::database {
class Interrupter;
class OutsideDatabase;
}  // namespace quillo::database

namespace quillo {

class ContactNames;
class HistorySource;

// A point in time, in seconds (with fraction) since 2001-01-01 00:00:00 UTC, the epoch of the
// Messages database.
using TimePoint = double;

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
inline constexpr qint64 referenceDateUnixSeconds = 978307200;

// Turns a raw `date` value of the Messages database into a point in time: values up to 10^12 are
// seconds, larger ones nanoseconds (newer macOS versions store nanoseconds).
TimePoint messageDate(qint64 raw);

// One listed conversation, possibly merged from several chats of the same people.
struct Conversation
{
    QString id;  // the merge key, "g:" + group name or "p:" + participant names; the row identity
    QList<qint64> chatIds;  // ROWIDs of the merged chats, in the order they were met; never empty
    QString title;
    bool isGroup = false;
    qint64 count = 0;
    TimePoint last = 0;
};

// The days of a conversation to export, both included, in the machine's time zone (the one the
// transcript's times are written in). Either end may be open; with both open it is the whole
// conversation.
struct Period
{
    std::optional<QDate> from;  // the first day
    std::optional<QDate> to;  // the last day

    bool isWhole() const { return !from && !to; }
    friend bool operator==(const Period&, const Period&) = default;
};

// Texts compare by canonical equivalence; equal values hash alike.
bool operator==(const Conversation& a, const Conversation& b);
size_t qHash(const Conversation& conversation, size_t seed = 0);

// Why a history could not be opened. The first four are the live folder's; the others tell what
// is wrong with an iPhone backup.
enum class MessagesError
{
    noAccess,  // the history, or a file of it, cannot be opened for reading
    openFailed,  // SQLite cannot open the copy, or the copy could not be made
    queryFailed,  // never raised: failed statements give empty results
    noRoom,  // the copy would leave the temporary directory's file system short of room
    notABackup,  // missing, a file, no Manifest.db, a backup of iOS 9 or older, plists that are not plists
    unfinished,  // the backup says it did not finish
    noMessages,  // the backup lists no messages database
    needsPassword,  // the backup is encrypted and no password was given
    wrongPassword,  // the password given does not open the backup
    damaged,  // the backup opened, but its keys or files are not what they claim to be
};

// Why a store could not be opened: a MessagesError, or the file system's own error when the
// snapshot directory could not be created.
using OpenFailure = std::variant<MessagesError, std::error_code>;

// The conversations of a listing. A statement that fails part-way (a damaged page) leaves the
// conversations gathered before the failure, and the listing marked incomplete.
struct Listing
{
    QList<Conversation> conversations;
    bool complete = true;
};

// A statement that fails part-way leaves the lines gathered before the failure, and the transcript
// marked incomplete.
struct Transcript
{
    QByteArray text;  // as UTF-8, the bytes of its file
    qint64 count = 0;  // message lines, the header not included
    bool complete = true;
};

// A read-only connection to a store's snapshot of its own, used on one thread at a time.
class AsideReader
{
public:
    ~AsideReader();
    AsideReader(const AsideReader&) = delete;
    AsideReader& operator=(const AsideReader&) = delete;

    // Every chat of the history, merged into conversations as the listing merges them, whether or
    // not they hold messages (which these do not count); in the order of their chats' ROWIDs.
    // Nothing when a statement fails.
    QList<Conversation> chats(const ContactNames& names) const;

    // As the store's exportTranscript().
    Transcript exportTranscript(const Conversation& conversation, const ContactNames& names, const QString& me,
        const Period& period = {}) const;

private:
    friend class MessagesDB;
    explicit AsideReader(std::unique_ptr<database::OutsideDatabase> db);

    const std::unique_ptr<database::OutsideDatabase> m_db;
};

// One open private snapshot of the Messages database. Its history source (the live folder or an
// iPhone backup) puts chat.db and its companions into a directory of their own, and only the copy
// is opened, read-only. The connection serves one task at a time (a task that reads while another
// does waits for it), and may move between threads. The last reference to go closes the connection and removes the
// snapshot directory.
class MessagesDB
{
public:
    struct Opened
    {
        std::shared_ptr<MessagesDB> db;  // null exactly when failure is set
        std::optional<OpenFailure> failure;
    };

    // The live database, "Library/Messages/chat.db" under the home directory; fixed on first use.
    static const QString& path();

    // True when the live database can be opened for reading; reads nothing, leaves nothing open.
    static bool hasAccess();

    // Takes a new snapshot of the live folder's history and opens it. On failure nothing is left behind.
    static Opened open();

    // Takes a new snapshot of `source`'s history and opens it, as above. `interrupter` stops the
    // opening and every later statement of the store: the load is being left, or the process
    // exits. Without one the store has one of its own, which only the exit interrupts.
    static Opened open(const HistorySource& source, std::shared_ptr<database::Interrupter> interrupter = nullptr);

    ~MessagesDB();
    MessagesDB(const MessagesDB&) = delete;
    MessagesDB& operator=(const MessagesDB&) = delete;

    // Whether the interrupter it was opened with stopped it: what it answered since is cut short.
    bool interrupted() const;

    // The snapshot directory of this store.
    const QString& snapshotDirectory() const { return m_tmp.path(); }

    // The merged conversations, newest first. Never fails: a statement that cannot be prepared
    // contributes nothing, one that fails part-way marks the listing incomplete.
    Listing conversations(const ContactNames& names) const;

    // The transcript of one conversation's chats, of the messages of `period` alone, as if the
    // others were not in the history. Never fails: without rows it is the header alone; a
    // statement that fails part-way marks it incomplete.
    Transcript exportTranscript(const Conversation& conversation, const ContactNames& names, const QString& me,
        const Period& period = {}) const;

    // A connection of its own to the snapshot, for reads beside the store's (a listing) that would
    // otherwise wait for them; null when it cannot be opened. It goes before the store does.
    std::unique_ptr<AsideReader> openAside() const;

    // The time of the conversation's first message, of those its transcript reads; nothing when it
    // has none or the statement fails.
    std::optional<TimePoint> firstMessage(const Conversation& conversation) const;

    // For each of `periods`, whether the conversation's transcript over it would hold a line. Reads
    // the transcript's own rows and stops once every period has one; a statement that fails says
    // yes for every period.
    QList<bool> holdLines(const Conversation& conversation, const QList<Period>& periods) const;

    // The plain text of an archived attributed string (a message's attributedBody), or nothing
    // when the bytes do not hold one. Safe for any bytes; may run on any thread.
    static std::optional<QString> decodeAttributed(QByteArrayView blob);

private:
    explicit MessagesDB(std::shared_ptr<database::Interrupter> interrupter);
    std::optional<OpenFailure> takeSnapshot(const HistorySource& source);
    // A new read-only connection to the snapshot's copy, readied for the store's statements; null
    // when it cannot be opened.
    std::unique_ptr<database::OutsideDatabase> openCopy() const;
    sqlite3* connection() const;

    const std::shared_ptr<database::Interrupter> m_interrupter;
    std::unique_ptr<database::OutsideDatabase> m_db;
    mutable std::mutex m_connection;  // held by the operation that uses m_db
    SnapshotDirectory m_tmp;  // goes after the connection is closed
};

}  // namespace quillo
