#pragma once

#include <QString>

#include <optional>

#include "messages/backup/SecretBytes.h"

namespace quillo::cli {

// A password as read: its bytes, or why there are none.
struct PasswordInput
{
    enum class End
    {
        read,
        none,  // no terminal, no line, or a line longer than any password
        interrupted,  // a signal came; it has been passed on to the process
    };

    End end = End::none;
    backup::SecretBytes bytes;  // read: the password
};

// The first line of standard input, its bytes untrimmed but for the line feed that ends it and
// a carriage return just before that. Read a byte at a time, so nothing after the line is taken.
PasswordInput readPasswordLine();

// Asks for a password on the terminal (never on standard output), with `prompt` and without
// echo. Echo comes back on every way out: the answer, the end of input, a signal.
PasswordInput askPassword(const QString& prompt);

}  // namespace quillo::cli
