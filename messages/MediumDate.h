#pragma once

#include <QString>

#include <unicode/uversion.h>

#include <memory>

#include "messages/Messages.h"

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace quillo {

// Points in time as the user's locale writes a date: ICU's medium date style ("Mar 8, 2023" in
// American English) in ICU's default locale and time zone, read when the instance is made; the ISO
// date ("2023-03-08") in the local time zone when ICU has no formatter for it. Used by one thread at
// a time.
class MediumDate
{
public:
    MediumDate();
    ~MediumDate();
    MediumDate(const MediumDate&) = delete;
    MediumDate& operator=(const MediumDate&) = delete;

    QString operator()(TimePoint time) const;

private:
    std::unique_ptr<icu::DateFormat> m_format;
};

}  // namespace quillo
