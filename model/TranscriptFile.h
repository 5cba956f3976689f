#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

#include "model/SaveFailure.h"

// Where a transcript goes and how it is written.
namespace quillo::transcriptFile {

// The part of the file name taken from a conversation's title: each of / : \ ? % * | " < > and
// each control character (U+0000 to U+001F, U+007F to U+009F) becomes "-", the result is cut to
// 60 user-perceived characters, then shortened further, by whole characters, until every
// numbered name made from it fits the file system's 255 bytes.
QString baseName(const QString& title);

// Writes `bytes` as a new file in `folder`, under the first name that nothing stands at:
// "Quillo - BASE.txt", then "Quillo - BASE (2).txt", "Quillo - BASE (3).txt" and so on, and
// answers its path. The file is created readable by the user alone, written in full and flushed
// to disk under an auxiliary name, then given its name in one step that never replaces anything:
// when another writer takes that name first, the next number is tried. On failure nothing is left
// behind, auxiliary file included, and the answer is why.
std::variant<QString, SaveProblem> write(const QString& folder, const QString& base, const QByteArray& bytes);

}  // namespace quillo::transcriptFile
