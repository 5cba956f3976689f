#pragma once

#include <QString>

#include "messages/Messages.h"
#include "model/SaveFailure.h"

namespace quillo {

// The key of the localised text that tells the user why a history could not be opened.
QString failureKey(MessagesError reason);

// The localised text that names the history at `where`, a file or a folder, as one that did not open.
QString openFailureText(const QString& where);

// The localised text that names the folder a transcript was not written into, and says why.
QString saveFailureText(const SaveFailure& failure);

}  // namespace quillo
