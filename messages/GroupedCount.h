#pragma once

#include <QString>

#include <unicode/uversion.h>

#include <memory>

U_NAMESPACE_BEGIN
class NumberFormat;
U_NAMESPACE_END

namespace quillo {

// Counts as the user's locale writes them: decimal, with the digit grouping of ICU's default
// locale ("1,234" in American English), read when the instance is made; plain digits when ICU
// has no formatter for it. Used by one thread at a time.
class GroupedCount
{
public:
    GroupedCount();
    ~GroupedCount();
    GroupedCount(const GroupedCount&) = delete;
    GroupedCount& operator=(const GroupedCount&) = delete;

    QString operator()(qint64 count) const;

private:
    std::unique_ptr<icu::NumberFormat> m_format;
};

}  // namespace quillo
