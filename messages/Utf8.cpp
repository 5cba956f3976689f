/*
 * Checks, repairs, trims and composes text held as UTF-8 bytes, without going through QString.
 * Checking and repairing share one bounds-checked decoder that reports ill-formed sequences.
 * Trimming decodes without checks, so bytes of unknown origin must pass the check or the repair
 * first. Composition relies on the normalizer from icuText::composer() and hands back the input's
 * bytes when that is null or fails.
 */
#include "messages/Utf8.h"

#include <unicode/bytestream.h>
#include <unicode/stringpiece.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "messages/Icu.h"

namespace quillo::utf8 {

namespace {

icu::StringPiece piece(QByteArrayView text)
{
    return { text.data(), static_cast<int32_t>(text.size()) };
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Calls `each` with every sequence of the bytes: a code point, or a negative value for an
// ill-formed sequence, and the sequence's bytes. Sequences never pass 2^31 bytes, ICU's limit.
template <typename Each> void forEachSequence(QByteArrayView bytes, Each&& each)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size) {
        // Four bytes hold the longest UTF-8 sequence, and so small a window keeps the macro's
        // 32-bit index in range at any offset. With 2 bytes left the window is 2, so a sequence
        // cut off by the end counts as ill-formed.
        const auto window = static_cast<int32_t>(std::min<qsizetype>(size - at, 4));
        int32_t length = 0;
        UChar32 c = 0;
        U8_NEXT(data + at, length, window, c);
        if (!each(c, QByteArrayView(bytes.data() + at, length))) {
            return;
        }
        at += length;
    }
}

}  // namespace

bool isWellFormed(QByteArrayView bytes)
{
    if (isAscii(bytes)) {
        return true;
    }
    bool wellFormed = true;
    // The lambda returns what it assigns, so the walk stops at the first ill-formed sequence.
    forEachSequence(bytes, [&](UChar32 c, QByteArrayView) { return wellFormed = c >= 0; });
    return wellFormed;
}

QByteArray wellFormed(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    forEachSequence(bytes, [&](UChar32 c, QByteArrayView sequence) {
        // The replacement takes three bytes, so the result can outgrow the reserved size: a lone
        // FF becomes EF BF BD.
        out += c >= 0 ? sequence : QByteArrayView("\xEF\xBF\xBD");
        return true;
    });
    return out;
}

QByteArrayView trimmed(QByteArrayView text, bool (*drop)(char32_t))
{
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    // The code point that starts at `at`, and where the next one starts.
    const auto decode = [data](qsizetype at, qsizetype& next) {
        next = at;
        UChar32 c = 0;
        // Trusts the lead byte for the length and checks no bounds.
        U8_NEXT_UNSAFE(data, next, c);
        return static_cast<char32_t>(c);
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    qsizetype next = 0;
    while (begin < end && drop(decode(begin, next))) {
        begin = next;
    }
    while (end > begin) {
        qsizetype last = end - 1;
        // Steps back over continuation bytes to the lead byte: for E2 80 83 at the end, `last`
        // moves from 83 to E2, and dropping it shortens the text by 3.
        while (last > begin && (data[last] & 0xC0) == 0x80) {
            --last;
        }
        if (!drop(decode(last, next))) {
            break;
        }
        end = last;
    }
    return text.sliced(begin, end - begin);
}

bool isComposed(QByteArrayView text)
{
    // Below U+0300 (lead bytes below 0xCC) no code point composes with the one before it.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0xCC; })) {
        return true;
    }
    const icu::Normalizer2* composer = icuText::composer();
    UErrorCode status = U_ZERO_ERROR;
    // A null composer or an ICU error gives false, meaning "not known to be composed".
    const bool composed = composer != nullptr && composer->isNormalizedUTF8(piece(text), status);
    return U_SUCCESS(status) && composed;
}

QByteArray nfc(QByteArrayView text)
{
    const icu::Normalizer2* composer = icuText::composer();
    if (composer == nullptr) {
        return text.toByteArray();
    }
    std::string composed;
    icu::StringByteSink<std::string> sink(&composed);
    UErrorCode status = U_ZERO_ERROR;
    composer->normalizeUTF8(0, piece(text), sink, nullptr, status);
    return U_SUCCESS(status) ? QByteArray(composed.data(), static_cast<qsizetype>(composed.size()))
                             : text.toByteArray();
}

}  // namespace quillo::utf8
