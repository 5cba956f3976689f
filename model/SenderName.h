#pragma once

#include <QString>

namespace quillo {

// The name a transcript gives the user's own messages: the first word of the user's full name,
// or the localised word for "me" when the name has none.
QString senderName(const QString& fullName);

}  // namespace quillo
