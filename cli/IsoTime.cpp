#include "cli/IsoTime.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

constexpr qint64 secondsPerDay = 86400;
constexpr qint64 daysFrom1970To2001 = 11323;

struct CivilDate
{
    qint64 year = 0;
    int month = 1;
    int day = 1;
};

// The civil date of a day counted from 1970-01-01, by eras of 400 years (146097 days) that begin on
// 1 March, so that the leap day ends the year of an era.
CivilDate civilFromDays(qint64 days)
{
    days += 719468;  // from 0000-03-01
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return { yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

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
    qint64 days = seconds / secondsPerDay;
    qint64 secondOfDay = seconds % secondsPerDay;
    if (secondOfDay < 0) {
        days -= 1;
        secondOfDay += secondsPerDay;
    }
    const CivilDate date = civilFromDays(days + daysFrom1970To2001);
    return year(date.year) + u'-' + twoDigits(date.month) + u'-' + twoDigits(date.day) + u'T'
        + twoDigits(secondOfDay / 3600) + u':' + twoDigits(secondOfDay / 60 % 60) + u':' + twoDigits(secondOfDay % 60)
        + u'.' + QString::number(milliseconds(time - floored)).rightJustified(3, u'0') + u'Z';
}

}  // namespace quillo::cli
