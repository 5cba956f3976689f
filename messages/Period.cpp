#include "messages/Period.h"

#include <QDateTime>

#include <ctime>
#include <limits>

namespace quillo {

namespace {

// The first instant of the local day, as a point in time; QDate finds it when a time-zone change
// skips the day's midnight.
TimePoint startOf(QDate day)
{
    return static_cast<double>(day.startOfDay(Qt::LocalTime).toSecsSinceEpoch() - referenceDateUnixSeconds);
}

}  // namespace

PeriodBounds::PeriodBounds(const Period& period)
    : m_start(-std::numeric_limits<TimePoint>::infinity())
    , m_end(std::numeric_limits<TimePoint>::infinity())
{
    // The transcript's clock reads the zone through the C library; so does QDateTime's local time.
    tzset();
    if (period.from && period.from->isValid()) {
        m_start = startOf(*period.from);
    }
    if (period.to && period.to->isValid()) {
        m_end = startOf(period.to->addDays(1));
    }
}

}  // namespace quillo
