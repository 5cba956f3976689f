#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// The text rules shared by the whole application: texts are equal when canonically equivalent,
// ordered by the code points of their composed forms, counted in user-perceived characters
// (extended grapheme clusters), and lower-cased with the full Unicode mapping.
namespace quillo::text {

// The canonically composed form (NFC).
QString nfc(const QString& text);

bool canonicallyEqual(const QString& a, const QString& b);

// Code-point order of the NFC forms: case-sensitive, not locale-aware.
bool codePointLess(const QString& a, const QString& b);

// Code-point order of two texts taken as they are (UTF-16 order differs above U+FFFF).
bool codePointLessRaw(QStringView a, QStringView b);

// The full Unicode lower-case mapping, language-independent.
QString lower(const QString& text);

// Calls `each` with every user-perceived character of `text`, in order.
void forEachCharacter(QStringView text, const std::function<void(QStringView)>& each);

// The first `count` user-perceived characters; the whole text when it has no more.
QString leftCharacters(const QString& text, qsizetype count);

// Removes from both ends the characters for which `drop` holds.
QStringView trimmed(QStringView text, bool (*drop)(char32_t));

// Unicode space separators (general category Zs).
bool isSpaceSeparator(char32_t c);

// The bidirectional controls (Bidi_Control: U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069), which reorder what is shown around them, so that "txt.exe" can read as "exe.txt".
bool isBidiControl(char32_t c);

}  // namespace quillo::text
