#pragma once

#include <QString>

namespace quillo::tools {

// Writes HOME/Library/Messages/chat.db holding `messageCount` messages of a realistic history,
// the same for the same seed: one busy conversation with about a quarter of the messages and a
// long tail of quiet ones; reactions, system items, attachments, bodies kept only in
// attributedBody, dates in seconds and in nanoseconds, exact duplicates, and awkward texts and
// chat names. The last 1% of the messages (at least three) stay only in the write-ahead log.
// Throws std::runtime_error on failure, also when chat.db exists already.
void writeSampleHistory(const QString& home, quint64 seed, qint64 messageCount);

}  // namespace quillo::tools
