#pragma once

#include "messages/Messages.h"

#include <QStringList>

namespace quillo::testing {

// The titles of a listing, in its order.
inline QStringList titles(const QList<Conversation>& conversations)
{
    QStringList found;
    for (const Conversation& conversation : conversations) {
        found.append(conversation.title);
    }
    return found;
}

}  // namespace quillo::testing
