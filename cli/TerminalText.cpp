/*
 * Prepares text for a terminal and measures it. singleLine() works on UTF-16 and puts spaces in
 * place of what would break or reorder a line; escapedControls() works on UTF-8 bytes and spells
 * such characters out, but keeps line feeds. displayWidth() adds up one width per user-perceived
 * character, taken from ICU's properties.
 */
#include "cli/TerminalText.h"

#include <algorithm>

#include <QList>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "messages/Text.h"

namespace quillo::cli {

namespace {

constexpr char32_t emojiPresentationSelector = 0xFE0F;

bool breaksTheLine(char32_t c)
{
    const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    return category == U_CONTROL_CHAR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR
        || text::isBidiControl(c);
}

int codePointWidth(char32_t c)
{
    const auto point = static_cast<UChar32>(c);
    const auto category = static_cast<UCharCategory>(u_charType(point));
    // Tested before the East Asian width, since a combining mark can be wide by that property and
    // still takes no column of its own.
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) {
        return 0;
    }
    if (u_hasBinaryProperty(point, UCHAR_EMOJI_PRESENTATION)) {
        return 2;
    }
    const int width = u_getIntPropertyValue(point, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// In UTF-8 the C1 controls U+0080 to U+009F are this lead byte and the code point's low byte.
constexpr char c1Lead = '\xc2';

bool isC0OrDelete(char byte)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass for C0 controls without
    // the cast.
    const auto value = static_cast<unsigned char>(byte);
    return (value < 0x20 && byte != '\n') || value == 0x7f;
}

bool isC1(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x80 && value <= 0x9f;
}

void appendEscape(QByteArray& shown, char codePoint)
{
    shown += "\\x";
    // The cast keeps 0x9b from being printed as a negative number; the padding makes 7 into 07.
    shown += QByteArray::number(static_cast<unsigned char>(codePoint), 16).rightJustified(2, '0');
}

// The length in bytes of the bidirectional control that starts at `i`, or 0.
qsizetype bidiControlAt(const QByteArray& text, qsizetype i, UChar32& codePoint)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.constData());
    // No UTF-8 sequence is longer than four bytes. U8_NEXT moves `next` past the sequence and
    // makes codePoint negative if it is ill-formed, which gives 0 below.
    const auto length = static_cast<int32_t>(std::min<qsizetype>(text.size(), i + 4));
    auto next = static_cast<int32_t>(i);
    U8_NEXT(bytes, next, length, codePoint);
    return codePoint >= 0 && text::isBidiControl(static_cast<char32_t>(codePoint)) ? next - i : 0;
}

int characterWidth(QStringView character)
{
    const QList<uint> points = character.toUcs4();
    // U+2764, a heart, takes one column alone and two with the selector after it. The emoji test
    // keeps the selector from widening other characters.
    if (points.contains(emojiPresentationSelector)
        && u_hasBinaryProperty(static_cast<UChar32>(points.first()), UCHAR_EMOJI)) {
        return 2;
    }
    int width = 0;
    for (const uint point : points) {
        // The widest, not the sum: three emoji held together by joiners take 2 columns, not 6.
        width = std::max(width, codePointWidth(point));
    }
    return width;
}

}  // namespace

QString singleLine(const QString& text)
{
    // Every such character is in the Basic Multilingual Plane.
    QString shown = text;
    // One unit replaces one unit, so the length stays. Surrogates have a category of their own and
    // pass unchanged.
    for (QChar& c : shown) {
        if (breaksTheLine(c.unicode())) {
            c = u' ';
        }
    }
    return shown;
}

int displayWidth(QStringView text)
{
    int width = 0;
    text::forEachCharacter(text, [&width](QStringView character) { width += characterWidth(character); });
    return width;
}

QByteArray escapedControls(const QByteArray& text)
{
    QByteArray shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        UChar32 codePoint = 0;
        if (isC0OrDelete(text[i])) {
            appendEscape(shown, text[i]);
        } else if (text[i] == c1Lead && i + 1 < text.size() && isC1(text[i + 1])) {
            // U+009B is the bytes c2 9b: the lead is dropped, the second byte gives \x9b, and the
            // increment steps over it.
            appendEscape(shown, text[++i]);
        } else if (const qsizetype length = bidiControlAt(text, i, codePoint)) {
            shown += "\\u" + QByteArray::number(codePoint, 16).toUpper().rightJustified(4, '0');
            // The loop adds the last step itself: for the three bytes of U+202E, `i` moves on by
            // two here.
            i += length - 1;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace quillo::cli
