#pragma once

#include <QString>

#include "messages/Messages.h"

// Dates and numbers as the user's locale writes them (ICU's default locale and time zone, which
// the environment sets). For the main thread only.
namespace quillo::cli {

// The medium date of `time` in the local time zone: "Mar 8, 2023" in American English.
QString mediumDate(TimePoint time);

// `count` with the locale's digit grouping: "1,234" in American English.
QString groupedCount(qint64 count);

}  // namespace quillo::cli
