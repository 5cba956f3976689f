#pragma once

#include "messages/Messages.h"

namespace quillo {

// The instants of a period: from the first instant of its first local day up to, not including,
// the first instant of the day after its last, so that a day whose midnight a daylight-saving
// change skips, and a message a fraction of a second before the next day, both fall right.
class PeriodBounds
{
public:
    // Reads the machine's time zone as it is now.
    explicit PeriodBounds(const Period& period);

    bool contains(TimePoint time) const { return time >= m_start && time < m_end; }

private:
    TimePoint m_start;
    TimePoint m_end;
};

}  // namespace quillo
