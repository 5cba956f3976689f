#pragma once

#include <QDate>
#include <QList>

#include <optional>

#include "messages/Messages.h"

namespace quillo::ui {

// The periods the list screen offers besides dates of the user's choice.
enum class PeriodPreset
{
    all,
    lastTwelveMonths,  // the 365 days up to today
    thisYear,  // the calendar year of today's date
    lastYear,
};

inline constexpr PeriodPreset periodPresets[]
    = { PeriodPreset::all, PeriodPreset::lastTwelveMonths, PeriodPreset::thisYear, PeriodPreset::lastYear };

// The days of `preset`, for the local date `today`.
Period presetPeriod(PeriodPreset preset, QDate today);

// The days of every preset but the whole conversation, for `today`.
QList<Period> offeredPeriods(QDate today);

// The preset whose days `period` holds, for `today`, if any.
std::optional<PeriodPreset> presetOf(const Period& period, QDate today);

// The local days of a conversation's first and last messages; `first` is invalid while unknown.
struct Span
{
    QDate first;
    QDate last;
};

// Whether the period's days meet the span's, so that it may select a message.
bool meets(const Period& period, const Span& span);

// The local day of a point in time, in the machine's time zone.
QDate localDay(TimePoint time);

}  // namespace quillo::ui
