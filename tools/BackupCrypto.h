#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace quillo::tools {

class Random;

// The writing side of a backup's encryption, through OpenSSL. Failures throw std::runtime_error.

// `count` bytes from `random` (a test tool: reproducible, not secret).
QByteArray randomBytes(Random& random, qsizetype count);

// PBKDF2 over HMAC-SHA-1 or HMAC-SHA-256, 32 bytes.
QByteArray pbkdf2(bool sha256, const QByteArray& secret, const QByteArray& salt, quint32 iterations);

// RFC 3394 AES key wrap of a 32-byte key under a 32-byte key: 40 bytes.
QByteArray wrapKey(const QByteArray& kek, const QByteArray& key);

// AES-256-CBC with a zero IV and PKCS#7 padding of the file at `source`, written to `target` a
// block at a time. With `badPadding` the last block's padding bytes are not PKCS#7's; with
// `dropLast` the last 16 bytes are left out.
void encryptFile(const QString& source, const QString& target, const QByteArray& key, bool badPadding, bool dropLast);

}  // namespace quillo::tools
