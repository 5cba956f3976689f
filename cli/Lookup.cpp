#include "cli/Lookup.h"

#include <algorithm>

#include "cli/Output.h"
#include "messages/Text.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

// Conversation ids start with "p:" or "g:", so this prefix names no conversation by its id.
constexpr QStringView chatPrefix = u"chat:";

// The chat ROWID of a "chat:N" id: N in decimal digits, with an optional minus sign.
std::optional<qint64> chatRowId(const QString& id)
{
    if (!id.startsWith(chatPrefix)) {
        return std::nullopt;
    }
    const QStringView number = QStringView(id).sliced(chatPrefix.size());
    const QStringView digits = number.startsWith(u'-') ? number.sliced(1) : number;
    if (digits.isEmpty()
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    bool valid = false;
    const qint64 rowId = number.toLongLong(&valid);
    return valid ? std::optional<qint64>(rowId) : std::nullopt;
}

bool matches(const Conversation& conversation, const QString& id, std::optional<qint64> chat)
{
    return chat ? conversation.chatIds.contains(*chat) : text::canonicallyEqual(conversation.id, id);
}

}  // namespace

std::optional<Conversation> conversationOf(const QList<Conversation>& conversations, const QString& id)
{
    const std::optional<qint64> chat = chatRowId(id);
    for (const Conversation& conversation : conversations) {
        if (matches(conversation, id, chat)) {
            return conversation;
        }
    }
    return std::nullopt;
}

std::optional<Conversation> findConversation(const QList<Conversation>& conversations, const QString& id)
{
    std::optional<Conversation> found = conversationOf(conversations, id);
    if (!found) {
        complain(u"quillo-export-cli: no conversation has the id '%1'."_s.arg(id));
    }
    return found;
}

}  // namespace quillo::cli
