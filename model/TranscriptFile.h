#pragma once

#include <QByteArray>
#include <QString>

// Where a transcript goes and how it is written.
namespace quillo::transcriptFile {

// The part of the file name taken from a conversation's title: each of / : \ ? % * | " < >
// becomes "-", the result is cut to 60 user-perceived characters, then shortened further, by
// whole characters, until every numbered name made from it fits the file system's 255 bytes.
QString baseName(const QString& title);

// The first name in `folder` that nothing stands at: "Quillo - BASE.txt", then
// "Quillo - BASE (2).txt", "Quillo - BASE (3).txt" and so on.
QString freePath(const QString& folder, const QString& base);

// Writes `bytes` to `path` in one step: into an auxiliary file in the same folder, flushed to disk,
// then renamed over `path`. On failure nothing is left behind, auxiliary file included.
bool writeAtomically(const QString& path, const QByteArray& bytes);

}  // namespace quillo::transcriptFile
