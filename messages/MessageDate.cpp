/*
 * Brings raw dates to seconds: 700000000000000000 exceeds the limit and becomes 700000000.0.
 */
#include "messages/Messages.h"

namespace quillo {

TimePoint messageDate(qint64 raw)
{
    constexpr qint64 largestSeconds = 1'000'000'000'000;
    if (raw <= largestSeconds) {
        return static_cast<double>(raw);
    }
    return static_cast<double>(raw) / 1e9;
}

}  // namespace quillo
