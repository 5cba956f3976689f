#include "messages/SeenLines.h"

#include <algorithm>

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
    Line line { 0, start, length, -1 };
    const QByteArrayView written = form(line);
    if (!utf8::isComposed(written)) {
        m_composed.push_back(utf8::nfc(written));
        line.composed = static_cast<qsizetype>(m_composed.size()) - 1;
    }
    const QByteArrayView composed = form(line);
    line.hash = qHash(composed, QHashSeed::globalSeed());
    const size_t mask = m_slots.size() - 1;
    for (size_t i = line.hash & mask; m_slots[i].start >= 0; i = (i + 1) & mask) {
        if (m_slots[i].hash == line.hash && form(m_slots[i]) == composed) {
            if (line.composed >= 0) {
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
    if (line.composed >= 0) {
        return m_composed[static_cast<size_t>(line.composed)];
    }
    return QByteArrayView(m_transcript).sliced(line.start, line.length);
}

void SeenLines::place(const Line& line)
{
    const size_t mask = m_slots.size() - 1;
    size_t i = line.hash & mask;
    while (m_slots[i].start >= 0) {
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
        if (line.start >= 0) {
            place(line);
        }
    }
}

}  // namespace quillo
