#pragma once

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

namespace quillo {

// Whether `path` is a regular file (after any symbolic links) that this process may open for
// reading, of at most `largest` bytes. The open never blocks, on a FIFO or a device alike, and
// nothing is read or left open.
bool isReadableRegularFile(const QString& path, qint64 largest = std::numeric_limits<qint64>::max());

// The bytes of the regular file at `path`, read as `isReadableRegularFile` opens it: the length
// it had when it was opened, or nothing when it is no such file, was longer than `largest` bytes
// then (nothing is read) or comes up shorter.
std::optional<QByteArray> readWholeFile(const QString& path, qint64 largest);

// How a copy ended.
enum class CopyResult
{
    copied,  // the whole file
    failed,
    noRoom,  // the target's file system is full, or the user's quota spent
};

// Copies the regular file at `from` to a new file `to`, created with mode 0600 so that a copy is
// never readable by anyone but the user, whatever the source's mode. Only a regular file is
// copied (never a FIFO, a device or a folder), and only the length it had when it was opened;
// a source that comes up shorter than that fails the copy. A failed copy leaves no file at `to`.
CopyResult copyWholeFile(const QString& from, const QString& to);

}  // namespace quillo
