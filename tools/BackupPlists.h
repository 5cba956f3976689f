#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace quillo::tools {

// What Manifest.db's `file` column records of one file or directory.
struct FileFacts
{
    QString relativePath;
    qint64 size = 0;
    quint32 protectionClass = 0;
    bool directory = false;
    quint64 inode = 0;
    double date = 0;  // seconds since 2001-01-01 UTC
    std::optional<QByteArray> encryptionKey;  // 4-byte little-endian class + 40-byte wrapped key
};

// The MBFile keyed archive (binary property list) of `facts`, as NSKeyedArchiver writes it.
QByteArray fileArchive(const FileFacts& facts);

}  // namespace quillo::tools
