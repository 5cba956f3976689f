#pragma once

#include <QList>
#include <QString>

#include "tools/HistoryWriter.h"
#include "tools/Random.h"

namespace quillo::tools {

// A chat of a sample history, as the generator needs to know it.
struct CastChat
{
    qint64 id = 0;
    QList<qint64> members;  // handle ROWIDs
    bool group = false;
    QString name;  // display name; empty for one-to-one chats and unnamed groups
    QString service;
};

// Writes the handles and chats of a sample history: a fixed set of people and chats that
// exercise awkward cases, then `ordinaryChats` more. The first chat returned is a one-to-one chat
// over iMessage with the person the user writes to most.
QList<CastChat> writeCast(HistoryWriter& writer, Random& random, qint64 ordinaryChats);

}  // namespace quillo::tools
