#include "cli/IsoTime.h"

#include <cmath>

#include "messages/CivilDate.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

constexpr qint64 secondsPerDay = 86400;
constexpr qint64 daysFrom1970To2001 = 11323;

// The whole milliseconds in `fraction`, a value in [0, 1), rounded down exactly: the product by
// 1000 may round up to the next integer, which the fused remainder then shows.
qint64 milliseconds(double fraction)
{
    double whole = std::floor(fraction * 1000);
    if (std::fma(fraction, -1000.0, whole) > 0) {
        whole -= 1;
    }
    return static_cast<qint64>(whole);
}

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

QString year(qint64 value)
{
    const QString digits = QString::number(value < 0 ? -value : value).rightJustified(4, u'0');
    if (value < 0) {
        return u'-' + digits;
    }
    return digits;
}

}  // namespace

QString isoUtc(TimePoint time)
{
    const double floored = std::floor(time);
    const auto seconds = static_cast<qint64>(floored);
    const qint64 days = floorDivide(seconds, secondsPerDay);
    const qint64 secondOfDay = seconds - days * secondsPerDay;
    const CivilDate date = civilFromDays(days + daysFrom1970To2001);
    return year(date.year) + u'-' + twoDigits(date.month) + u'-' + twoDigits(date.day) + u'T'
        + twoDigits(secondOfDay / 3600) + u':' + twoDigits(secondOfDay / 60 % 60) + u':' + twoDigits(secondOfDay % 60)
        + u'.' + QString::number(milliseconds(time - floored)).rightJustified(3, u'0') + u'Z';
}

}  // namespace quillo::cli
