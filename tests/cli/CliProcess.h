#pragma once

#include <QByteArray>
#include <QStringList>

namespace quillo::testing {

// Which standard streams of the command are a terminal; the others are pipes.
enum class Terminal
{
    none,
    output,
    error,
    both,
};

// What one run of the command left, byte for byte.
struct CliRun
{
    int code = -1;  // -1 when the command crashed or hung
    QByteArray out;
    QByteArray err;
};

// Runs the built command in the test's private home, with English texts, the C locale and UTC.
// A terminal is a pseudo-terminal in raw mode, so that its bytes arrive as the command wrote them.
CliRun runCli(const QStringList& arguments, Terminal terminal = Terminal::none);

}  // namespace quillo::testing
