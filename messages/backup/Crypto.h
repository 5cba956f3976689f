#pragma once

#include "messages/backup/Backup.h"
#include "messages/backup/Member.h"
#include "messages/backup/SecretBytes.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace quillo::backup {

enum class Digest
{
    sha1,
    sha256
};

// PBKDF2 with HMAC over `digest`: a 32-byte key, or nothing when OpenSSL refuses.
std::optional<SecretBytes> derive(Digest digest, QByteArrayView secret, QByteArrayView salt, quint32 iterations);

// RFC 3394 AES key unwrap of a 40-byte `wrapped` key under the 32-byte `kek`: the 32-byte key,
// or nothing when the unwrap fails its integrity check.
std::optional<SecretBytes> unwrapKey(const SecretBytes& kek, QByteArrayView wrapped);

// Decrypts `source` (AES-256-CBC, zero IV, PKCS#7 padding) into a new file at `target`, mode
// 0600, a block of the file at a time. With `size`, the ciphertext must be the next multiple of 16
// above it and the plaintext exactly `size` bytes. Only the length the source had when it was
// opened is read. On failure nothing is left at `target`; a full file system is noRoom.
std::optional<Failure> decryptFile(
    const Member& source, const QString& target, const SecretBytes& key, std::optional<qint64> size);

// Copies `source` into a new file at `target`, mode 0600: the length it had when it was opened,
// which must be `size` when given. On failure nothing is left at `target`; a full file system is
// noRoom.
std::optional<Failure> copyFile(const Member& source, const QString& target, std::optional<qint64> size);

}  // namespace quillo::backup
