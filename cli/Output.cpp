#include "cli/Output.h"

#include <cstdio>

#include <QByteArray>

#include <unistd.h>

#include "cli/TerminalText.h"

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

// A terminal would obey the control characters of a title or a message (an escape sequence that
// sets the window title or the colours, or answers back): it is shown them escaped instead. Piped
// output stays as it is.
bool writeTo(std::FILE* stream, const QByteArray& text)
{
    const QByteArray bytes = ::isatty(::fileno(stream)) == 1 ? escapedControls(text) : text;
    const size_t size = static_cast<size_t>(bytes.size());
    const bool written = std::fwrite(bytes.constData(), 1, size, stream) == size;
    return std::fflush(stream) == 0 && written;
}

}  // namespace

bool writeOut(const QByteArray& bytes)
{
    if (writeTo(stdout, bytes)) {
        return true;
    }
    complain(u"quillo-export-cli: could not write to standard output"_s);
    return false;
}

bool writeOut(const QString& text)
{
    return writeOut(text.toUtf8());
}

void complain(const QString& line)
{
    writeTo(stderr, (line + u'\n').toUtf8());
}

}  // namespace quillo::cli
