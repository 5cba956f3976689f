#include "messages/Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

#include "messages/Icu.h"

namespace quillo::text {

namespace {

using icuText::alias;
using icuText::composer;
using icuText::fromIcu;

// Below U+0300 no code point extends the one before it, so every code unit is a character of
// its own, apart from CR LF, which is one.
bool isSimple(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

// A new iterator over user-perceived characters, or null when ICU cannot make one.
std::unique_ptr<icu::BreakIterator> newCharacterBreaks()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
}

// This thread's iterator, or null when ICU cannot make one. The first iterator of the process
// builds the locale and rule data that ICU shares between threads, under ICU's own one-time
// initialisation; made under a static of ours, that first build is ordered before every later one
// in a way ThreadSanitizer sees as well.
icu::BreakIterator* characterBreaks()
{
    static const std::unique_ptr<icu::BreakIterator> first = newCharacterBreaks();
    thread_local const std::unique_ptr<icu::BreakIterator> breaks = newCharacterBreaks();
    return breaks.get();
}

// Each code point on its own, a surrogate pair kept whole: the best split without ICU's rules.
void forEachCodePoint(QStringView text, const std::function<void(QStringView)>& each)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        each(text.mid(i, pair ? 2 : 1));
        i += pair ? 1 : 0;
    }
}

}  // namespace

QString nfc(const QString& text)
{
    const icu::Normalizer2* n = composer();
    if (n == nullptr) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = alias(text);
    if (n->isNormalized(source, status) && U_SUCCESS(status)) {
        return text;
    }
    status = U_ZERO_ERROR;
    const icu::UnicodeString composed = n->normalize(source, status);
    return U_SUCCESS(status) ? fromIcu(composed) : text;
}

bool canonicallyEqual(const QString& a, const QString& b)
{
    return a == b || nfc(a) == nfc(b);
}

bool codePointLessRaw(QStringView a, QStringView b)
{
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (ib == b.end()) {
        return false;
    }
    if (ia == a.end()) {
        return true;
    }
    // Surrogates (D800-DFFF) stand for code points above FFFF, so they must sort after E000-FFFF.
    const auto rank = [](char16_t u) -> char32_t {
        if (u >= 0xE000) {
            return u - 0x800u;
        }
        if (u >= 0xD800) {
            return u + 0x2000u;
        }
        return u;
    };
    return rank(ia->unicode()) < rank(ib->unicode());
}

bool codePointLess(const QString& a, const QString& b)
{
    return codePointLessRaw(nfc(a), nfc(b));
}

QString lower(const QString& text)
{
    QString result(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const auto source = reinterpret_cast<const UChar*>(text.constData());
    const auto length = static_cast<int32_t>(text.size());
    int32_t needed = u_strToLower(
        reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()), source, length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(needed);
        status = U_ZERO_ERROR;
        needed = u_strToLower(reinterpret_cast<UChar*>(result.data()), needed, source, length, "", &status);
    }
    if (U_FAILURE(status)) {
        return text.toLower();
    }
    result.resize(needed);
    return result;
}

void forEachCharacter(QStringView text, const std::function<void(QStringView)>& each)
{
    if (isSimple(text)) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool crlf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
            each(text.mid(i, crlf ? 2 : 1));
            i += crlf ? 1 : 0;
        }
        return;
    }
    icu::BreakIterator* breaks = characterBreaks();
    if (breaks == nullptr) {
        forEachCodePoint(text, each);
        return;
    }
    const icu::UnicodeString source = alias(text);
    breaks->setText(source);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        each(text.mid(start, end - start));
    }
}

QString leftCharacters(const QString& text, qsizetype count)
{
    qsizetype taken = 0;
    qsizetype length = 0;
    forEachCharacter(text, [&](QStringView c) {
        if (taken < count) {
            ++taken;
            length += c.size();
        }
    });
    return text.left(length);
}

QStringView trimmed(QStringView text, bool (*drop)(char32_t))
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const bool pair = QChar::isHighSurrogate(text[begin].unicode()) && begin + 1 < end
            && QChar::isLowSurrogate(text[begin + 1].unicode());
        const char32_t c = pair ? QChar::surrogateToUcs4(text[begin], text[begin + 1]) : text[begin].unicode();
        if (!drop(c)) {
            break;
        }
        begin += pair ? 2 : 1;
    }
    while (end > begin) {
        const bool pair = QChar::isLowSurrogate(text[end - 1].unicode()) && end - 2 >= begin
            && QChar::isHighSurrogate(text[end - 2].unicode());
        const char32_t c = pair ? QChar::surrogateToUcs4(text[end - 2], text[end - 1]) : text[end - 1].unicode();
        if (!drop(c)) {
            break;
        }
        end -= pair ? 2 : 1;
    }
    return text.mid(begin, end - begin);
}

bool isSpaceSeparator(char32_t c)
{
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isBidiControl(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL) != 0;
}

}  // namespace quillo::text
