#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace quillo::tools {

// One row of the message table, with what the writer derives from it (the chat_message_join row,
// the attachments, the service, delivery and read dates and flags).
struct MessageRow
{
    qint64 chat = 0;  // chat ROWID; a chat_message_join row is written
    qint64 handle = 0;  // handle ROWID, 0 for none (message.handle_id)
    qint64 date = 0;  // raw date: seconds or nanoseconds since 2001-01-01 UTC
    bool fromMe = false;  // is_from_me
    std::optional<QString> text {};  // NULL when absent
    std::optional<QByteArray> attributedBody {};  // NULL when absent
    qint64 associatedMessageType = 0;  // non-zero for reactions (2000..2005, 3000..3005)
    QString associatedMessageGuid {};  // the message reacted to, "p:0/GUID"; NULL when empty
    qint64 itemType = 0;  // non-zero for system items (1..6)
    qint64 groupActionType = 0;
    qint64 otherHandle = 0;  // the member a participant change is about
    std::optional<QString> groupTitle {};  // the new name of a group rename (item_type 2)
    bool hasAttachments = false;  // cache_has_attachments; also set by any attachment
    QStringList attachmentMimeTypes {};  // one attachment each; an empty string means a NULL mime_type
};

// The planner's statistics the writer leaves in sqlite_stat1, as real histories carry any of these:
// ANALYZE on a sample of each index, as Messages runs it; on every row; or none at all.
enum class Statistics
{
    sampled,
    full,
    none,
};

// Writes a Messages database with the real schema under a home directory: tables first, rows in
// one transaction with no journal, then the indexes and triggers, then WAL mode. Rows written
// after startWalTail() are left only in chat.db-wal, as in a live database whose application has
// not yet checkpointed. Failures throw std::runtime_error.
class HistoryWriter
{
public:
    // Creates HOME/Library/Messages and a new chat.db there; refuses to replace an existing one.
    // The seed varies the GUIDs.
    explicit HistoryWriter(const QString& home, quint64 seed = 0, Statistics statistics = Statistics::sampled);
    ~HistoryWriter();  // finishes, if not yet finished
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Returns the handle's ROWID.
    qint64 addHandle(const QString& id, const QString& service = QStringLiteral("iMessage"));

    // Writes a chat and its chat_handle_join rows and returns its ROWID. A chat with exactly one
    // handle is a one-to-one chat (style 45), any other a group (style 43). The default empty
    // display name is what real databases hold for most unnamed chats; std::nullopt (also `{}`)
    // writes NULL.
    qint64 addChat(const QList<qint64>& handles, const std::optional<QString>& displayName = QString(),
        const QString& service = QStringLiteral("iMessage"));

    // Returns the message's ROWID.
    qint64 addMessage(const MessageRow& row);

    // The GUID of the message with this ROWID, for associated_message_guid.
    QString messageGuid(qint64 message) const;

    // Creates the indexes and triggers, switches to WAL mode and checkpoints everything written so
    // far into chat.db; what is written after this stays in the write-ahead log.
    void startWalTail();

    // Creates the indexes and triggers if not yet done and closes without a checkpoint, leaving
    // chat.db-wal and chat.db-shm beside chat.db. Nothing can be written after this.
    void finish();

    QString databasePath() const;

private:
    struct Statements;
    struct Chat
    {
        QString service;
        std::optional<QString> roomName;
    };

    Statements& statements();
    void createTables();
    void enterWal();
    void analyze();
    void close();
    void writeAttachments(qint64 message, const MessageRow& row);
    qint64 addAttachment(const QString& mimeType, qint64 date, bool outgoing);

    QString m_path;
    quint64 m_seed;
    Statistics m_statistics;
    sqlite3* m_db = nullptr;
    std::unique_ptr<Statements> m_statements;
    QHash<qint64, QString> m_handleIds;
    QHash<qint64, Chat> m_chats;
    qint64 m_lastMessage = 0;
    qint64 m_lastAttachment = 0;
    bool m_inTail = false;
};

}  // namespace quillo::tools
