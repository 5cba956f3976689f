#include "messages/SeenLines.h"

#include <QHashFunctions>

#include "messages/Utf8.h"

namespace quillo {

SeenLines::SeenLines(const QByteArray& transcript)
    : m_transcript(transcript)
    , m_lines(0, Hash { this }, Equal { this })
{
}

bool SeenLines::add(qsizetype start, qsizetype length)
{
    Line line { start, length, -1 };
    const QByteArrayView written = form(line);
    if (!utf8::isComposed(written)) {
        m_composed.push_back(utf8::nfc(written));
        line.composed = static_cast<qsizetype>(m_composed.size()) - 1;
    }
    const bool added = m_lines.insert(line).second;
    if (!added && line.composed >= 0) {
        m_composed.pop_back();
    }
    return added;
}

QByteArrayView SeenLines::form(const Line& line) const
{
    if (line.composed >= 0) {
        return m_composed[static_cast<size_t>(line.composed)];
    }
    return QByteArrayView(m_transcript).sliced(line.start, line.length);
}

size_t SeenLines::Hash::operator()(const Line& line) const
{
    return qHash(lines->form(line), QHashSeed::globalSeed());
}

bool SeenLines::Equal::operator()(const Line& a, const Line& b) const
{
    return lines->form(a) == lines->form(b);
}

}  // namespace quillo
