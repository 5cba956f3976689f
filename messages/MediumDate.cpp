/*
 * Writes points in time as dates through an ICU formatter made once at construction, or as ISO
 * dates when none could be made.
 */
#include "messages/MediumDate.h"

#include <QDateTime>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include "messages/Icu.h"

namespace quillo {

namespace {

constexpr double millisecondsPerSecond = 1000;

}  // namespace

MediumDate::MediumDate()
    : m_format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()))
{
}

MediumDate::~MediumDate() = default;

QString MediumDate::operator()(TimePoint time) const
{
    // ICU and Qt count milliseconds since 1970; a time point counts seconds since 2001.
    const double unixMilliseconds = (time + static_cast<double>(referenceDateUnixSeconds)) * millisecondsPerSecond;
    // Time 0 arrives here as 978307200000 milliseconds, which is 2001-01-01 in UTC but still
    // 2000-12-31 in zones west of it.
    if (m_format == nullptr) {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixMilliseconds)).date().toString(Qt::ISODate);
    }
    icu::UnicodeString text;
    m_format->format(unixMilliseconds, text);
    return icuText::fromIcu(text);
}

}  // namespace quillo
