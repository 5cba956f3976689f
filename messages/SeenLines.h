#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <unordered_set>
#include <vector>

namespace quillo {

// The lines of a UTF-8 transcript written so far, by their composed (NFC) form, so that a line
// canonically equivalent to any earlier one is recognised wherever that one stood. Lines that are
// composed already, nearly all of them, are not copied: the set refers to them inside the
// transcript by position, which stays valid while the transcript grows.
class SeenLines
{
public:
    explicit SeenLines(const QByteArray& transcript);
    SeenLines(const SeenLines&) = delete;
    SeenLines& operator=(const SeenLines&) = delete;

    // Whether the `length` bytes of the transcript from `start` are a line not seen before;
    // a new line is remembered.
    bool add(qsizetype start, qsizetype length);

private:
    struct Line
    {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype composed = -1;  // index into m_composed, or -1 when the transcript holds the form
    };

    struct Hash
    {
        const SeenLines* lines;
        size_t operator()(const Line& line) const;
    };

    struct Equal
    {
        const SeenLines* lines;
        bool operator()(const Line& a, const Line& b) const;
    };

    QByteArrayView form(const Line& line) const;

    const QByteArray& m_transcript;
    std::vector<QByteArray> m_composed;
    std::unordered_set<Line, Hash, Equal> m_lines;
};

}  // namespace quillo
