#include "messages/SeenLines.h"

#include <algorithm>
#include <limits>

#include <QHashFunctions>

#include "messages/Utf8.h"

namespace quillo {

namespace {

// The most lines the set is made ready for at once, whatever the count says (it comes from the
// history): beyond it the set grows as lines come.
constexpr qint64 maxReserved = 1 << 20;

// Whether `taken` of `slots` slots leave the set at most 70% full.
bool roomy(size_t taken, size_t slots)
{
    return taken * 10 <= slots * 7;
}

}  // namespace

SeenLines::SeenLines(const QByteArray& transcript, qint64 expected)
    : m_transcript(transcript)
{
    const auto lines = static_cast<size_t>(std::clamp<qint64>(expected, 0, maxReserved));
    size_t slots = 16;
    while (!roomy(lines, slots)) {
        slots *= 2;
    }
    m_slots.resize(slots);
}

bool SeenLines::add(qsizetype start, qsizetype length)
{
    const QByteArrayView written = QByteArrayView(m_transcript).sliced(start, length);
    Line line;
    // A line too long for the slot's length is kept aside like one to compose.
    if (!utf8::isComposed(written) || length > std::numeric_limits<quint32>::max()) {
        m_composed.push_back(utf8::nfc(written));
        line.at = -2 - static_cast<qint64>(m_composed.size() - 1);
    } else {
        line.at = start;
        line.length = static_cast<quint32>(length);
    }
    const QByteArrayView composed = form(line);
    line.hash = static_cast<quint32>(qHash(composed, QHashSeed::globalSeed()));
    const size_t mask = m_slots.size() - 1;
    for (size_t i = line.hash & mask; m_slots[i].at != Line::free; i = (i + 1) & mask) {
        if (m_slots[i].hash == line.hash && form(m_slots[i]) == composed) {
            if (line.at < 0) {
                m_composed.pop_back();
            }
            return false;
        }
    }
    if (!roomy(m_taken + 1, m_slots.size())) {
        grow();
    }
    place(line);
    return true;
}

QByteArrayView SeenLines::form(const Line& line) const
{
    if (line.at < 0) {
        return m_composed[static_cast<size_t>(-2 - line.at)];
    }
    return QByteArrayView(m_transcript).sliced(line.at, line.length);
}

void SeenLines::place(const Line& line)
{
    const size_t mask = m_slots.size() - 1;
    size_t i = line.hash & mask;
    while (m_slots[i].at != Line::free) {
        i = (i + 1) & mask;
    }
    m_slots[i] = line;
    ++m_taken;
}

void SeenLines::grow()
{
    std::vector<Line> old(m_slots.size() * 2);
    old.swap(m_slots);
    m_taken = 0;
    for (const Line& line : old) {
        if (line.at != Line::free) {
            place(line);
        }
    }
}

}  // namespace quillo
