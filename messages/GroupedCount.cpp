/*
 * Formats counts through one ICU formatter made per instance; a null formatter means plain digits.
 */
#include "messages/GroupedCount.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include "messages/Icu.h"

namespace quillo {

GroupedCount::GroupedCount()
{
    UErrorCode status = U_ZERO_ERROR;
    m_format.reset(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status)) {
        m_format.reset();
    }
}

// Defined here because unique_ptr needs the complete NumberFormat to delete it, and the header
// only forward-declares it.
GroupedCount::~GroupedCount() = default;

QString GroupedCount::operator()(qint64 count) const
{
    if (m_format == nullptr) {
        return QString::number(count);
    }
    icu::UnicodeString text;
    m_format->format(static_cast<int64_t>(count), text);
    return icuText::fromIcu(text);
}

}  // namespace quillo
