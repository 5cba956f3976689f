#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace quillo {

// The lines of a UTF-8 transcript written so far, by their composed (NFC) form, so that a line
// canonically equivalent to any earlier one is recognised wherever that one stood. Lines that are
// composed already, nearly all of them, are not copied: the set refers to them inside the
// transcript by position, which stays valid while the transcript grows.
class SeenLines
{
public:
    // `expected` is about how many lines will be added; the set is made that large at once.
    SeenLines(const QByteArray& transcript, qint64 expected);
    SeenLines(const SeenLines&) = delete;
    SeenLines& operator=(const SeenLines&) = delete;

    // Whether the `length` bytes of the transcript from `start` are a line not seen before;
    // a new line is remembered.
    bool add(qsizetype start, qsizetype length);

private:
    // Sixteen bytes, so that a set of a million lines takes 16 MB, not twice as much.
    struct Line
    {
        static constexpr qint64 free = -1;

        quint32 hash = 0;  // the low bits of the composed form's
        quint32 length = 0;  // of the form in the transcript; 0 for one in m_composed
        // The form's start in the transcript, or -2 - i for the form m_composed[i]; `free` for a
        // free slot.
        qint64 at = free;
    };
    static_assert(sizeof(Line) == 16);

    QByteArrayView form(const Line& line) const;
    // Puts a line known to be new into the first free slot from its hash on.
    void place(const Line& line);
    void grow();

    const QByteArray& m_transcript;
    std::vector<QByteArray> m_composed;
    // Open addressing with linear probing: a power of two of slots, at most 70% of them taken, so
    // that a look-up nearly always reads a single slot and never follows a pointer.
    std::vector<Line> m_slots;
    size_t m_taken = 0;
};

}  // namespace quillo
