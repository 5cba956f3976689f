/*
 * Turns presets into day ranges counted from a given today, and finds a preset again by comparing
 * ranges. An unset end leaves a period open on that side.
 */
#include "ui/PeriodPresets.h"

#include <QDateTime>

#include <cmath>

namespace quillo::ui {

Period presetPeriod(PeriodPreset preset, QDate today)
{
    switch (preset) {
    case PeriodPreset::all:
        return {};
    case PeriodPreset::lastTwelveMonths:
        // Both ends count: 364 days back plus today makes 365.
        return { today.addDays(-364), today };
    case PeriodPreset::thisYear:
        return { QDate(today.year(), 1, 1), QDate(today.year(), 12, 31) };
    case PeriodPreset::lastYear:
        return { QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31) };
    }
    return {};
}

QList<Period> offeredPeriods(QDate today)
{
    QList<Period> periods;
    for (const PeriodPreset preset : periodPresets) {
        if (preset != PeriodPreset::all) {
            periods.append(presetPeriod(preset, today));
        }
    }
    return periods;
}

std::optional<PeriodPreset> presetOf(const Period& period, QDate today)
{
    for (const PeriodPreset preset : periodPresets) {
        if (presetPeriod(preset, today) == period) {
            return preset;
        }
    }
    return std::nullopt;
}

bool meets(const Period& period, const Span& span)
{
    // An unset end or an unknown day rules nothing out. A period from 5 May fails against a span
    // ending 4 May.
    const bool startsInTime = !period.from || !span.last.isValid() || *period.from <= span.last;
    const bool endsInTime = !period.to || !span.first.isValid() || *period.to >= span.first;
    return startsInTime && endsInTime;
}

QDate localDay(TimePoint time)
{
    constexpr double limit = 1e15;  // seconds; far beyond any date QDateTime keeps
    // Clamped first, since casting a double outside qint64's range is undefined; fmin also turns
    // NaN into the limit. Floor rounds earlier times down: -0.5 becomes -1.
    const auto seconds = static_cast<qint64>(std::floor(std::fmax(-limit, std::fmin(limit, time))));
    return QDateTime::fromSecsSinceEpoch(seconds + referenceDateUnixSeconds).date();
}

}  // namespace quillo::ui
