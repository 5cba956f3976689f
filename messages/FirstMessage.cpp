#include "messages/Messages.h"

#include "messages/Statement.h"

namespace quillo {

namespace {

// The earliest of the rows the transcript reads (reactions and system items left out), chat by
// chat. The join table's own copy of each message's date, which Messages keeps equal to it, orders
// its index by chat, so each chat's first row is found without reading the others; rows whose copy
// is the same (as when it was never filled in, 0) are ordered by the message's date itself.
constexpr const char* firstSqlPrefix
    = "SELECT MIN((SELECT m.date FROM chat_message_join cmj JOIN message m ON m.ROWID = cmj.message_id\n"
      "  WHERE cmj.chat_id = c.ROWID AND m.associated_message_type = 0 AND m.item_type = 0\n"
      "  ORDER BY cmj.message_date, m.date LIMIT 1))\n"
      "FROM chat c WHERE c.ROWID IN (";

constexpr const char* firstSqlSuffix = ")";

QByteArray firstSql(const QList<qint64>& chatIds)
{
    return firstSqlPrefix + decimalList(chatIds) + firstSqlSuffix;
}

}  // namespace

std::optional<TimePoint> MessagesDB::firstMessage(const Conversation& conversation) const
{
    const std::lock_guard serving(m_connection);
    // As the listing's latest time is that of the largest raw date, the earliest is the smallest's.
    Statement rows(connection(), firstSql(conversation.chatIds).constData());
    if (!rows.valid() || !rows.next() || rows.isNull(0)) {
        return std::nullopt;
    }
    return messageDate(rows.integer(0));
}

}  // namespace quillo
