#pragma once

namespace quillo::cli {

class Session;

// `list`: the conversations as the application lists them, newest first, as an aligned table or,
// with `json`, as a JSON array.
void listConversations(Session& session, bool json);

}  // namespace quillo::cli
