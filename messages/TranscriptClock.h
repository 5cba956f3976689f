#pragma once

#include "messages/Messages.h"

#include <QByteArray>

namespace quillo {

// Writes points in time as "dd/MM/yyyy, HH:mm:ss" in the machine's time zone, with ASCII digits
// and a 24-hour clock; fractions of seconds are dropped. The zone is read when the clock is made.
class TranscriptClock
{
public:
    TranscriptClock();

    // Appends the time to `out`, in ASCII.
    void write(QByteArray& out, TimePoint time) const;
};

}  // namespace quillo
