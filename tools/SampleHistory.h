#pragma once

#include <QString>

#include <optional>

#include "tools/HistoryWriter.h"

namespace quillo::tools {

// How a sample history's messages spread over its chats. The default is the generator's own
// history: one chat per 250 messages (at most 4,018), the busiest a one-to-one chat with 26% of them.
struct HistoryShape
{
    std::optional<qint64> chats {};  // every chat, the sample's fixed ones included
    qint64 busiest = 1;  // how many chats share busiestShare; the others follow a Zipf-like law
    double busiestShare = 0.26;  // from 0, included, to 1, excluded
    bool busiestGroups = false;  // the busiest chats are groups (else one-to-one chats)
    Statistics statistics = Statistics::sampled;
};

// The fewest chats a history has (the fixed cast), and the most that can be the busiest.
inline constexpr qint64 fewestChats = 18;
inline constexpr qint64 mostBusiest = 9;

// Writes HOME/Library/Messages/chat.db holding `messageCount` messages of a realistic history,
// the same for the same seed and shape: by default one busy conversation with about a quarter of
// the messages and a long tail of quiet ones; reactions, system items, attachments, bodies kept only in
// attributedBody, dates in seconds and in nanoseconds, exact duplicates, and awkward texts and
// chat names. The last 1% of the messages (at least three) stay only in the write-ahead log.
// Throws std::runtime_error on failure, also when chat.db exists already.
void writeSampleHistory(const QString& home, quint64 seed, qint64 messageCount, const HistoryShape& shape = {});

}  // namespace quillo::tools
