#pragma once

#include <QString>
#include <QStringList>

#include <variant>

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
    };

    Command command = Command::help;
    QString id;  // save and print: the conversation's id
    bool json = false;  // list and save: the result as JSON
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
