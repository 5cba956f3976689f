#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

#include "tools/SampleBackup.h"

namespace quillo::testing {

// Messages of the sample backups of these tests: enough for every kind of row, quick to write.
inline constexpr qint64 sampleMessages = 120;

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

inline tools::BackupOptions encryptedOptions(const QByteArray& password = QByteArrayLiteral("correct horse"))
{
    tools::BackupOptions options;
    options.password = password;
    return options;
}

// A fresh empty folder `name` in the temporary directory, for Manifest copies and extracted files.
inline QString workFolder(const QString& name)
{
    const QString path = QDir::temp().filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Every file under `folder` with a digest of its bytes and its modification time, to show that
// reading a backup changes nothing in it.
inline QStringList fingerprint(const QString& folder)
{
    QStringList lines;
    const auto entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            lines += fingerprint(entry.filePath());
            continue;
        }
        const QByteArray digest = QCryptographicHash::hash(fileBytes(entry.filePath()), QCryptographicHash::Sha256);
        lines.append(entry.filePath() + u' ' + QString::fromLatin1(digest.toHex()) + u' '
            + QString::number(entry.lastModified().toMSecsSinceEpoch()));
    }
    return lines;
}

}  // namespace quillo::testing
