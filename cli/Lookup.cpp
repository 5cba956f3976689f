#include "cli/Lookup.h"

#include "cli/Output.h"
#include "messages/Text.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

std::optional<Conversation> findConversation(const QList<Conversation>& conversations, const QString& id)
{
    for (const Conversation& conversation : conversations) {
        if (text::canonicallyEqual(conversation.id, id)) {
            return conversation;
        }
    }
    complain(u"quillo-export-cli: no conversation has the id '%1'."_s.arg(id));
    return std::nullopt;
}

}  // namespace quillo::cli
