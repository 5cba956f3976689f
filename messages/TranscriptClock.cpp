#include "messages/TranscriptClock.h"

#include <array>
#include <cmath>
#include <ctime>
#include <limits>

#include "messages/CivilDate.h"

namespace quillo {

namespace {

// The zone's offset from UTC at that moment, in seconds; 0 where the C library cannot tell.
qint64 utcOffset(qint64 unixSeconds)
{
    if (unixSeconds < std::numeric_limits<time_t>::min() / 2 || unixSeconds > std::numeric_limits<time_t>::max() / 2) {
        return 0;
    }
    const auto t = static_cast<time_t>(unixSeconds);
    std::tm local {};
    return localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
}

// The time's text, written into a buffer first so that the transcript grows once per time.
class Written
{
public:
    // `value` in decimal, with leading zeros up to `width` digits.
    void digits(qint64 value, int width)
    {
        std::array<char, 20> reversed {};
        int n = 0;
        do {
            reversed[static_cast<size_t>(n++)] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        for (int pad = n; pad < width; ++pad) {
            put('0');
        }
        while (n > 0) {
            put(reversed[static_cast<size_t>(--n)]);
        }
    }

    void put(char c) { m_chars[m_size++] = c; }

    QByteArrayView text() const { return { m_chars.data(), static_cast<qsizetype>(m_size) }; }

private:
    std::array<char, 64> m_chars {};
    size_t m_size = 0;
};

}  // namespace

TranscriptClock::TranscriptClock()
{
    tzset();
}

void TranscriptClock::write(QByteArray& out, TimePoint time) const
{
    // Whole seconds, rounded down; the cast is clamped since the history is untrusted.
    constexpr double limit = 9.0e18;
    const double whole = std::floor(std::fmax(-limit, std::fmin(limit, time)));
    const qint64 unixSeconds = static_cast<qint64>(whole) + referenceDateUnixSeconds;
    const qint64 local = unixSeconds + utcOffset(unixSeconds);
    const qint64 days = floorDivide(local, 86400);
    const qint64 secondOfDay = local - days * 86400;
    const CivilDate date = civilFromDays(days);
    Written w;
    w.digits(date.day, 2);
    w.put('/');
    w.digits(date.month, 2);
    w.put('/');
    // Years before year 1 are written as the era's year, 1 BC as 0001.
    w.digits(date.year > 0 ? date.year : 1 - date.year, 4);
    w.put(',');
    w.put(' ');
    w.digits(secondOfDay / 3600, 2);
    w.put(':');
    w.digits(secondOfDay / 60 % 60, 2);
    w.put(':');
    w.digits(secondOfDay % 60, 2);
    out += w.text();
}

}  // namespace quillo
