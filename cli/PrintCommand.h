#pragma once

#include <QString>

#include "messages/Messages.h"

namespace quillo::cli {

class Session;

// `print ID`: writes the transcript a save of the conversation would write to standard output,
// and nothing to disk; of the days of `period` alone.
void printConversation(Session& session, const QString& id, const Period& period);

}  // namespace quillo::cli
