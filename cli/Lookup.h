#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "messages/Messages.h"

namespace quillo::cli {

// The first of `conversations` whose id is canonically equivalent to `id`, or for an id of the form
// "chat:N" (N a chat's ROWID in decimal), the one whose chatIds hold N; nothing without one.
std::optional<Conversation> conversationOf(const QList<Conversation>& conversations, const QString& id);

// The same; without one, says so on standard error.
std::optional<Conversation> findConversation(const QList<Conversation>& conversations, const QString& id);

}  // namespace quillo::cli
