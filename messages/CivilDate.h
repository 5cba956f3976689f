#pragma once

#include <QtGlobal>

namespace quillo {

// A date of the proleptic Gregorian calendar; year 0 is 1 BC.
struct CivilDate
{
    qint64 year = 0;
    int month = 1;
    int day = 1;
};

// The date of a day counted from 1970-01-01, over the whole range a message date can take.
CivilDate civilFromDays(qint64 days);

// a / b rounded towards negative infinity, for b > 0.
qint64 floorDivide(qint64 a, qint64 b);

}  // namespace quillo
