#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

namespace quillo::backup {

// A wrapped key as Manifest.plist's ManifestKey and every file's EncryptionKey hold it: the
// protection class as 4 bytes little-endian, then the key wrapped by that class's key.
struct WrappedKey
{
    quint32 protectionClass = 0;
    QByteArray wrapped;  // 40 bytes: a 32-byte key under RFC 3394 key wrap
};

std::optional<WrappedKey> parseWrappedKey(QByteArrayView bytes);

// What the `file` column of Manifest.db's Files table says of one file.
struct FileRecord
{
    qint64 size = 0;  // bytes of plain content
    quint32 protectionClass = 0;
    std::optional<WrappedKey> key;  // encrypted backups only
};

// Reads the `file` column: a keyed archive (binary property list) whose "$top" "root" refers by
// UID to an object of "$objects" with "Size", "ProtectionClass" and, when the file is encrypted,
// "EncryptionKey", a UID reference to the key's data (an NSData dictionary with "NS.data", or the
// data itself). Nothing on bytes that are not such an archive, or whose key is not 44 bytes.
std::optional<FileRecord> parseFileRecord(QByteArrayView archive);

}  // namespace quillo::backup
