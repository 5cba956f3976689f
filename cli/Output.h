#pragma once

#include <QString>

namespace quillo::cli {

// Writes `text` to standard output as UTF-8 and flushes it. Answers false, after saying so on
// standard error, when it could not be written.
bool writeOut(const QString& text);

// Writes `line` and a line feed to standard error as UTF-8.
void complain(const QString& line);

}  // namespace quillo::cli
