#include "messages/TranscriptClock.h"

#include <array>
#include <cmath>
#include <ctime>
#include <limits>

namespace quillo {

namespace {

struct CivilTime
{
    qint64 year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

qint64 floorDivide(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Proleptic Gregorian calendar from days since 1970-01-01 (Howard Hinnant's civil_from_days),
// valid over the whole range a message date can take.
CivilTime civil(qint64 unixSeconds)
{
    const qint64 days = floorDivide(unixSeconds, 86400);
    const qint64 secondOfDay = unixSeconds - days * 86400;
    const qint64 z = days + 719468;
    const qint64 era = floorDivide(z, 146097);
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return { year, month, day, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
        static_cast<int>(secondOfDay % 60) };
}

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
    const CivilTime c = civil(unixSeconds + utcOffset(unixSeconds));
    QString out;
    out.reserve(20);
    appendDigits(out, c.day, 2);
    out += u'/';
    appendDigits(out, c.month, 2);
    out += u'/';
    // Years before year 1 are written as the era's year, 1 BC as 0001.
    appendDigits(out, c.year > 0 ? c.year : 1 - c.year, 4);
    out += QStringView(u", ");
    appendDigits(out, c.hour, 2);
    out += u':';
    appendDigits(out, c.minute, 2);
    out += u':';
    appendDigits(out, c.second, 2);
    return out;
}

}  // namespace quillo
