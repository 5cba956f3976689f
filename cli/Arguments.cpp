#include "cli/Arguments.h"

#include <optional>

#include <QCommandLineParser>

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

using Command = Invocation::Command;

const QString helpOption = u"help"_s;
const QString versionOption = u"version"_s;
const QString jsonOption = u"json"_s;

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(u"Lists the conversations of the Messages history, and saves or prints the "
                                     u"transcript of one, as Quillo Export does.\n\n"
                                     u"Commands:\n"
                                     u"  list [--json]     The conversations, newest first, with their ids.\n"
                                     u"  save ID [--json]  Saves the transcript of conversation ID into Downloads.\n"
                                     u"  print ID          Writes the transcript of conversation ID to standard "
                                     u"output."_s);
    parser.addOption(QCommandLineOption({ u"h"_s, helpOption }, u"Shows this help."_s));
    parser.addOption(QCommandLineOption({ u"v"_s, versionOption }, u"Shows the version."_s));
    parser.addOption(QCommandLineOption(jsonOption, u"Writes the result of list or save as JSON."_s));
    parser.addPositionalArgument(u"command"_s, u"list, save or print."_s);
    parser.addPositionalArgument(u"id"_s, u"The id of a conversation, as list shows it."_s, u"[id]"_s);
}

std::optional<Command> commandNamed(const QString& name)
{
    if (name == u"list"_s) {
        return Command::list;
    }
    if (name == u"save"_s) {
        return Command::save;
    }
    if (name == u"print"_s) {
        return Command::print;
    }
    return std::nullopt;
}

std::variant<Invocation, UsageError> commandOf(const QStringList& words, bool json)
{
    if (words.isEmpty()) {
        return UsageError { u"No command given."_s };
    }
    const QString& name = words.first();
    const std::optional<Command> command = commandNamed(name);
    if (!command) {
        return UsageError { u"Unknown command '%1'."_s.arg(name) };
    }
    const qsizetype expected = *command == Command::list ? 1 : 2;
    if (words.size() < expected) {
        return UsageError { u"The %1 command needs the id of a conversation."_s.arg(name) };
    }
    if (words.size() > expected) {
        return UsageError { u"Unexpected argument '%1'."_s.arg(words.at(expected)) };
    }
    if (json && *command == Command::print) {
        return UsageError { u"The print command has no --json option."_s };
    }
    return Invocation { .command = *command, .id = words.value(1), .json = json };
}

}  // namespace

std::variant<Invocation, UsageError> parseArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    describe(parser);
    if (!parser.parse(arguments)) {
        return UsageError { parser.errorText() };
    }
    if (parser.isSet(helpOption)) {
        return Invocation { .command = Command::help };
    }
    if (parser.isSet(versionOption)) {
        return Invocation { .command = Command::version };
    }
    return commandOf(parser.positionalArguments(), parser.isSet(jsonOption));
}

QString helpText()
{
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

}  // namespace quillo::cli
