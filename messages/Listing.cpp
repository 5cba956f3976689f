#include "messages/Messages.h"

#include "messages/ContactNames.h"
#include "messages/Icu.h"
#include "messages/Statement.h"
#include "messages/Text.h"
#include "messages/database/OutsideDatabase.h"

#include <QHash>

#include <unicode/listformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

constexpr const char* participantsSql
    = "SELECT chj.chat_id, h.id FROM chat_handle_join chj JOIN handle h ON h.ROWID = chj.handle_id";

constexpr const char* chatsSql = "SELECT c.ROWID, c.display_name, COUNT(m.ROWID), MAX(m.date)\n"
                                 "FROM chat c JOIN chat_message_join cmj ON cmj.chat_id = c.ROWID "
                                 "JOIN message m ON m.ROWID = cmj.message_id\n"
                                 "WHERE m.associated_message_type = 0 AND m.item_type = 0\n"
                                 "GROUP BY c.ROWID";

constexpr const char* allChatsSql = "SELECT ROWID, display_name FROM chat ORDER BY ROWID";

// Joins names the way the user's locale lists things ("Ann, Bob and Carl"); one name stays as it is.
class NameList
{
public:
    NameList()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_formatter.reset(icu::ListFormatter::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) {
            m_formatter.reset();
        }
    }

    QString join(const QStringList& names) const
    {
        if (names.size() == 1 || m_formatter == nullptr) {
            return names.join(u", "_s);
        }
        std::vector<icu::UnicodeString> items;
        items.reserve(static_cast<size_t>(names.size()));
        for (const QString& name : names) {
            items.push_back(icuText::alias(name));
        }
        icu::UnicodeString joined;
        UErrorCode status = U_ZERO_ERROR;
        m_formatter->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
        if (U_FAILURE(status)) {
            return names.join(u", "_s);
        }
        return icuText::fromIcu(joined);
    }

private:
    std::unique_ptr<icu::ListFormatter> m_formatter;
};

// Who takes part in each chat; `complete` turns false when the statement fails part-way.
QHash<qint64, QStringList> readParticipants(sqlite3* db, bool& complete)
{
    QHash<qint64, QStringList> participants;
    Statement rows(db, participantsSql);
    while (rows.valid() && rows.next()) {
        participants[rows.integer(0)].append(rows.text(1));
    }
    complete = !rows.failed();
    return participants;
}

// The resolved names in code-point order of their composed forms, which is how titles and merge
// keys list them whatever the address book's case or normalisation.
QStringList sortedNames(const QStringList& handles, const ContactNames& names)
{
    std::vector<std::pair<QString, QString>> resolved;  // composed form, name as resolved
    resolved.reserve(static_cast<size_t>(handles.size()));
    for (const QString& handle : handles) {
        QString name = names.name(handle);
        resolved.emplace_back(text::nfc(name), std::move(name));
    }
    std::stable_sort(resolved.begin(), resolved.end(),
        [](const auto& a, const auto& b) { return text::codePointLessRaw(a.first, b.first); });
    QStringList sorted;
    sorted.reserve(static_cast<qsizetype>(resolved.size()));
    for (auto& entry : resolved) {
        sorted.append(std::move(entry.second));
    }
    return sorted;
}

// Gathers the chats into conversations, merged by key, in the order the keys were first met.
class Merge
{
public:
    void add(Conversation chat)
    {
        const QString key = text::nfc(chat.id);
        const auto found = m_index.constFind(key);
        if (found == m_index.constEnd()) {
            m_index.insert(key, m_conversations.size());
            m_conversations.push_back(std::move(chat));
            return;
        }
        Conversation& merged = m_conversations[*found];
        merged.chatIds.append(chat.chatIds);
        merged.count += chat.count;
        if (chat.last >= merged.last) {
            merged.last = chat.last;
        }
    }

    // Every conversation, whatever its count, in the order its first chat was met.
    QList<Conversation> inOrder() &&
    {
        return QList<Conversation>(
            std::make_move_iterator(m_conversations.begin()), std::make_move_iterator(m_conversations.end()));
    }

    QList<Conversation> newestFirst() &&
    {
        QList<Conversation> result;
        result.reserve(static_cast<qsizetype>(m_conversations.size()));
        for (Conversation& conversation : m_conversations) {
            if (conversation.count > 0) {
                result.append(std::move(conversation));
            }
        }
        std::stable_sort(
            result.begin(), result.end(), [](const Conversation& a, const Conversation& b) { return a.last > b.last; });
        return result;
    }

private:
    std::vector<Conversation> m_conversations;
    QHash<QString, size_t> m_index;  // composed merge key to position in m_conversations
};

// One chat as a conversation of its own, its merge key and title made of its name, if a group has
// one, or else of the resolved names of those who take part.
Conversation chatConversation(qint64 rowId, const QString& displayName, const QStringList& handles,
    const ContactNames& names, const NameList& list)
{
    Conversation chat;
    chat.chatIds = { rowId };
    const QStringList members = sortedNames(handles, names);
    chat.isGroup = members.size() >= 2;
    if (!displayName.isEmpty() && chat.isGroup) {
        chat.title = displayName;
        chat.id = u"g:"_s + displayName;
    } else {
        chat.title = !displayName.isEmpty() ? displayName : members.isEmpty() ? u"?"_s : list.join(members);
        chat.id = u"p:"_s + members.join(u'|');
    }
    return chat;
}

}  // namespace

Listing MessagesDB::conversations(const ContactNames& names) const
{
    const std::lock_guard serving(m_connection);
    Listing listing;
    const QHash<qint64, QStringList> participants = readParticipants(connection(), listing.complete);
    const NameList list;
    Merge merge;
    Statement rows(connection(), chatsSql);
    while (rows.valid() && rows.next()) {
        const qint64 rowId = rows.integer(0);
        Conversation chat = chatConversation(rowId, rows.text(1), participants.value(rowId), names, list);
        chat.count = rows.integer(2);
        chat.last = messageDate(rows.integer(3));
        merge.add(std::move(chat));
    }
    listing.complete = listing.complete && !rows.failed();
    listing.conversations = std::move(merge).newestFirst();
    return listing;
}

QList<Conversation> AsideReader::chats(const ContactNames& names) const
{
    bool complete = true;
    const QHash<qint64, QStringList> participants = readParticipants(m_db->connection(), complete);
    if (!complete) {
        return {};
    }
    const NameList list;
    Merge merge;
    Statement rows(m_db->connection(), allChatsSql);
    while (rows.valid() && rows.next()) {
        const qint64 rowId = rows.integer(0);
        merge.add(chatConversation(rowId, rows.text(1), participants.value(rowId), names, list));
    }
    if (!rows.valid() || rows.failed()) {
        return {};
    }
    return std::move(merge).inOrder();
}

}  // namespace quillo
