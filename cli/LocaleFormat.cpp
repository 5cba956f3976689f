/*
 * Formats dates and counts with formatters that are each built on first use and then kept.
 */
#include "cli/LocaleFormat.h"

#include "messages/GroupedCount.h"
#include "messages/MediumDate.h"

namespace quillo::cli {

QString mediumDate(TimePoint time)
{
    static const MediumDate format;
    return format(time);
}

QString groupedCount(qint64 count)
{
    static const GroupedCount format;
    return format(count);
}

}  // namespace quillo::cli
