#pragma once

#include <QString>

namespace quillo::cli {

class Session;

// `print ID`: writes the transcript a save of the conversation would write to standard output,
// and nothing to disk.
void printConversation(Session& session, const QString& id);

}  // namespace quillo::cli
