#pragma once

#include <QString>

namespace quillo::cli {

class Session;

// `save ID`: saves the conversation as the application's save button does, into the Downloads
// folder, and tells the file and the number of messages, with `json` as a JSON object.
void saveConversation(Session& session, const QString& id, bool json);

}  // namespace quillo::cli
