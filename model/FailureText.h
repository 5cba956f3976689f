#pragma once

#include <QString>

#include "messages/Messages.h"

namespace quillo {

// The key of the localised text that tells the user why a history could not be opened.
QString failureKey(MessagesError reason);

}  // namespace quillo
