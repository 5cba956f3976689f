#include "messages/Messages.h"

#include "messages/Statement.h"

namespace quillo {

namespace {

// The same rows as the transcript's statement reads, reactions and system items left out.
constexpr const char* firstSqlPrefix = "SELECT MIN(m.date) FROM chat_message_join cmj "
                                       "JOIN message m ON m.ROWID = cmj.message_id\n"
                                       "WHERE cmj.chat_id IN (";

constexpr const char* firstSqlSuffix = ") AND m.associated_message_type = 0 AND m.item_type = 0";

QByteArray firstSql(const QList<qint64>& chatIds)
{
    return firstSqlPrefix + decimalList(chatIds) + firstSqlSuffix;
}

}  // namespace

std::optional<TimePoint> MessagesDB::firstMessage(const Conversation& conversation) const
{
    const std::lock_guard serving(m_connection);
    // As the listing's latest time, the earliest is that of the smallest raw date.
    Statement rows(m_db, firstSql(conversation.chatIds).constData());
    if (!rows.valid() || !rows.next() || rows.isNull(0)) {
        return std::nullopt;
    }
    return messageDate(rows.integer(0));
}

}  // namespace quillo
