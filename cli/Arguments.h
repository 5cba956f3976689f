#pragma once

#include <QString>
#include <QStringList>

#include <variant>

#include "messages/Messages.h"

namespace quillo::cli {

// What the command line asks for.
struct Invocation
{
    enum class Command
    {
        help,
        version,
        list,
        save,
        print,
        backups,
    };

    Command command = Command::help;
    QString id;  // save and print: the conversation's id
    bool json = false;  // list, save and backups: the result as JSON
    QStringList contactFiles;  // vCard files read for names after every other book, in order
    QString backup;  // list, save and print: the iPhone backup to read instead of the live folder
    bool passwordStdin = false;  // with a backup: its password is the first line of standard input
    Period period;  // save and print: the days of the conversation to write, whole unless told
};

// Why a command line is not one the command understands, as one sentence.
struct UsageError
{
    QString message;
};

// Reads the arguments, the program's name first. Options may stand anywhere; "--" ends them.
std::variant<Invocation, UsageError> parseArguments(const QStringList& arguments);

// What --help prints.
QString helpText();

}  // namespace quillo::cli
