#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The text rules of the transcript, which is built as the UTF-8 its file holds: the same rules as
// those of quillo::text, on UTF-8 bytes.
namespace quillo::utf8 {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isWellFormed(QByteArrayView bytes);

// The bytes with each ill-formed sequence replaced by U+FFFD.
QByteArray wellFormed(QByteArrayView bytes);

// Removes from both ends of well-formed `text` the characters for which `drop` holds.
QByteArrayView trimmed(QByteArrayView text, bool (*drop)(char32_t));

// Whether well-formed `text` is in its canonically composed form (NFC) already.
bool isComposed(QByteArrayView text);

// The canonically composed form (NFC) of well-formed `text`.
QByteArray nfc(QByteArrayView text);

}  // namespace quillo::utf8
