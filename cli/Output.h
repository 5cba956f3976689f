#pragma once

#include <QByteArray>
#include <QString>

// What the command writes. On a terminal, the control characters of the text are shown escaped
// (escapedControls in cli/TerminalText.h); into a pipe or a file it goes byte for byte.
namespace quillo::cli {

// Writes `bytes` to standard output and flushes it. Answers false, after saying so on standard
// error, when they could not be written.
bool writeOut(const QByteArray& bytes);

// Writes `text` to standard output as UTF-8, as above.
bool writeOut(const QString& text);

// Writes `line` and a line feed to standard error as UTF-8.
void complain(const QString& line);

}  // namespace quillo::cli
