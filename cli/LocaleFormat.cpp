#include "cli/LocaleFormat.h"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "cli/IsoTime.h"

namespace quillo::cli {

namespace {

constexpr double millisecondsPerSecond = 1000;

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

const icu::DateFormat* dateFormat()
{
    static const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
    return format.get();
}

const icu::NumberFormat* numberFormat()
{
    static const std::unique_ptr<icu::NumberFormat> format = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> created(
            icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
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
    return fromIcu(text);
}

QString groupedCount(qint64 count)
{
    const icu::NumberFormat* format = numberFormat();
    if (format == nullptr) {
        return QString::number(count);
    }
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(count), text);
    return fromIcu(text);
}

}  // namespace quillo::cli
