#pragma once

#include <QString>

namespace quillo::bench {

// Writes HOME/Library/Messages/chat.db with `count` chats that list as as many conversations: four
// in five are one-to-one chats over a number or an address of their own; the fifth is a group of
// two to four of the people met just before, every other group named. Each chat holds one to three
// messages. The same count always gives the same history.
void writeWideHistory(const QString& home, qint64 count);

}  // namespace quillo::bench
