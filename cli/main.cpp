#include <optional>
#include <variant>

#include <malloc.h>

#include <QCoreApplication>
#include <QString>

#include "cli/Arguments.h"
#include "cli/BackupsCommand.h"
#include "cli/ExitCode.h"
#include "cli/ListCommand.h"
#include "cli/Output.h"
#include "cli/PrintCommand.h"
#include "cli/SaveCommand.h"
#include "cli/Session.h"
#include "messages/FileCopy.h"
#include "platform/Interruption.h"
#include "platform/SystemAddressBook.h"

using namespace Qt::StringLiterals;
using namespace quillo::cli;

namespace {

// Qt's own diagnostics (about the runtime directory, the locale and such) are not the command's
// output: standard error carries the command's errors alone.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

// The first of `files` that is not a regular file this process may read, if any: a folder, a
// FIFO (whose open would wait for a writer) or a device is none, nor is a file too long to read.
std::optional<QString> unreadable(const QStringList& files)
{
    for (const QString& path : files) {
        if (!quillo::isReadableRegularFile(path, quillo::largestVCardFile)) {
            return path;
        }
    }
    return std::nullopt;
}

int perform(const Invocation& invocation)
{
    using Command = Invocation::Command;
    switch (invocation.command) {
    case Command::help:
        return writeOut(helpText()) ? exitCode::success : exitCode::failure;
    case Command::version:
        return writeOut(QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n')
            ? exitCode::success
            : exitCode::failure;
    case Command::list:
        return Session::run(
            invocation, [&invocation](Session& session) { listConversations(session, invocation.json); });
    case Command::save: {
        SaveCommand save(invocation.id, invocation.period, invocation.json);
        return Session::run(
            invocation, [&save](Session& session) { save.run(session); },
            [&save](Session& session) { save.prepare(session); });
    }
    case Command::print: {
        PrintCommand print(invocation.id, invocation.period);
        return Session::run(
            invocation, [&print](Session& session) { print.run(session); },
            [&print](Session& session) { print.prepare(session); });
    }
    case Command::backups:
        return listBackups(invocation.json);
    }
    return exitCode::failure;
}

}  // namespace

int main(int argc, char** argv)
{
    // Blocks of a megabyte or more (the transcript, the rows read ahead, the library's sorts) are
    // mapped on their own and given back when freed. The load and the transcript are read on
    // threads of their own at once, and the allocator would otherwise keep what each thread frees
    // for that thread's later use alone, beside what the others hold.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    qInstallMessageHandler(dropMessage);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"quillo-export-cli"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    quillo::endOnInterruption();

    const std::variant<Invocation, UsageError> parsed = parseArguments(QCoreApplication::arguments());
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        complain(u"quillo-export-cli: "_s + error->message);
        complain(u"Try 'quillo-export-cli --help'."_s);
        return exitCode::usage;
    }
    const Invocation& invocation = std::get<Invocation>(parsed);
    if (const std::optional<QString> file = unreadable(invocation.contactFiles)) {
        complain(u"quillo-export-cli: cannot read the contacts file '%1'."_s.arg(*file));
        return exitCode::usage;
    }
    return perform(invocation);
}
