#include "cli/LocaleFormat.h"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include "cli/IsoTime.h"
#include "messages/GroupedCount.h"
#include "messages/Icu.h"

namespace quillo::cli {

namespace {

constexpr double millisecondsPerSecond = 1000;

const icu::DateFormat* dateFormat()
{
    static const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
    return format.get();
}

}  // namespace

QString mediumDate(TimePoint time)
{
    const icu::DateFormat* format = dateFormat();
    if (format == nullptr) {
        const QString iso = isoUtc(time);
        return iso.left(iso.indexOf(u'T'));
    }
    icu::UnicodeString text;
    format->format((time + static_cast<double>(referenceDateUnixSeconds)) * millisecondsPerSecond, text);
    return icuText::fromIcu(text);
}

QString groupedCount(qint64 count)
{
    static const GroupedCount format;
    return format(count);
}

}  // namespace quillo::cli
