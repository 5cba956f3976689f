#pragma once

#include <QString>

#include "messages/Messages.h"

namespace quillo::cli {

// `time` as an ISO 8601 UTC timestamp with milliseconds, "2023-03-08T20:26:40.000Z", floored to the
// millisecond, in the proleptic Gregorian calendar. Years take at least four digits, more when they
// need them, with a "-" before negative ones (astronomical numbering: year 0 is 1 BC).
QString isoUtc(TimePoint time);

}  // namespace quillo::cli
