#pragma once

#include <QString>

#include "messages/Messages.h"

namespace quillo::cli {

class Session;

// `save ID`: saves the conversation as the application's save button does, into the Downloads
// folder, and tells the file and the number of messages, with `json` as a JSON object.
void saveConversation(Session& session, const QString& id, const Period& period, bool json);

}  // namespace quillo::cli
