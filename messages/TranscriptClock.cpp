#include "messages/TranscriptClock.h"

#include <array>
#include <cmath>
#include <ctime>
#include <limits>

#include "messages/CivilDate.h"

namespace quillo {

namespace {

// The zone's offset from UTC at that moment, in seconds; 0 where the C library cannot tell.
qint64 utcOffset(qint64 unixSeconds)
{
    if (unixSeconds < std::numeric_limits<time_t>::min() / 2 || unixSeconds > std::numeric_limits<time_t>::max() / 2) {
        return 0;
    }
    const auto t = static_cast<time_t>(unixSeconds);
    std::tm local {};
    return localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
}

void appendDigits(QString& out, qint64 value, int width)
{
    std::array<char16_t, 24> digits {};
    int n = 0;
    do {
        digits[static_cast<size_t>(n++)] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int pad = n; pad < width; ++pad) {
        out += u'0';
    }
    while (n > 0) {
        out += QChar(digits[static_cast<size_t>(--n)]);
    }
}

}  // namespace

TranscriptClock::TranscriptClock()
{
    tzset();
}

QString TranscriptClock::format(TimePoint time) const
{
    // Whole seconds, rounded down; the cast is clamped since the history is untrusted.
    constexpr double limit = 9.0e18;
    const double whole = std::floor(std::fmax(-limit, std::fmin(limit, time)));
    const qint64 unixSeconds = static_cast<qint64>(whole) + referenceDateUnixSeconds;
    const qint64 local = unixSeconds + utcOffset(unixSeconds);
    const qint64 days = floorDivide(local, 86400);
    const qint64 secondOfDay = local - days * 86400;
    const CivilDate date = civilFromDays(days);
    QString out;
    out.reserve(20);
    appendDigits(out, date.day, 2);
    out += u'/';
    appendDigits(out, date.month, 2);
    out += u'/';
    // Years before year 1 are written as the era's year, 1 BC as 0001.
    appendDigits(out, date.year > 0 ? date.year : 1 - date.year, 4);
    out += QStringView(u", ");
    appendDigits(out, secondOfDay / 3600, 2);
    out += u':';
    appendDigits(out, secondOfDay / 60 % 60, 2);
    out += u':';
    appendDigits(out, secondOfDay % 60, 2);
    return out;
}

}  // namespace quillo
