/*
 * Turns the command line into an Invocation, or into a UsageError with the text to show. The words
 * are checked first, then the choice of history, then the period, and the first problem found ends
 * the work. Each step takes the invocation by value and hands it on, so later checks can rely on
 * the earlier ones. Nothing here opens a folder or a file: a backup or contacts path is passed on
 * as given.
 */
#include "cli/Arguments.h"

#include <optional>

#include <QCommandLineParser>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quillo::cli {

namespace {

using Command = Invocation::Command;

// The names are used both to declare the options and to look them up, and a lookup under an
// undeclared name finds nothing.
const QString helpOption = u"help"_s;
const QString versionOption = u"version"_s;
const QString jsonOption = u"json"_s;
const QString contactsOption = u"contacts"_s;
const QString backupOption = u"backup"_s;
const QString passwordStdinOption = u"password-stdin"_s;
const QString fromOption = u"from"_s;
const QString toOption = u"to"_s;

// Parsing and the help text both set up their parser here, so an option added here is accepted and
// shown in the help together.
void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        u"Lists the conversations of the Messages history, and saves or prints the "
        u"transcript of one, as Quillo Export does.\n\n"
        u"Commands:\n"
        u"  list [--json]     The conversations, newest first, with their ids.\n"
        u"  save ID [--from DATE] [--to DATE] [--json]\n"
        u"                    Saves the transcript of conversation ID into Downloads.\n"
        u"  print ID [--from DATE] [--to DATE]\n"
        u"                    Writes the transcript of conversation ID to standard "
        u"output.\n"
        u"  backups [--json]  The iPhone backups in ~/Library/Application Support/"
        u"MobileSync/Backup, newest first.\n\n"
        u"ID is an id as list shows it, or chat:N for the conversation that holds the "
        u"chat whose ROWID is N (one of its chatIds in list --json).\n\n"
        u"With --backup DIR, list, save and print read the iPhone backup in DIR (or the "
        u"one backup inside DIR) instead of ~/Library/Messages. The password of an "
        u"encrypted backup is asked for on the terminal, or read with --password-stdin.\n\n"
        u"With --from and --to, save and print write the messages of those days alone, both "
        u"included, in this machine's time zone; either may be left out.\n\n"
        u"Exit status: 0 done, 1 failed, 2 wrong usage, 3 the history cannot be read, 4 no "
        u"such conversation, 5 the backup's password is missing or wrong."_s);
    // Declared as plain options: parseArguments looks for them itself and returns a command, so
    // the parser neither prints nor exits.
    parser.addOption(QCommandLineOption({ u"h"_s, helpOption }, u"Shows this help."_s));
    parser.addOption(QCommandLineOption({ u"v"_s, versionOption }, u"Shows the version."_s));
    parser.addOption(QCommandLineOption(jsonOption, u"Writes the result of list, save or backups as JSON."_s));
    // The last argument, the value's name, is what makes an option take a value; without one it is
    // a mere flag, like --json.
    parser.addOption(QCommandLineOption(contactsOption,
        u"Also takes names from the vCard file FILE, after the address books; may be given again."_s, u"FILE"_s));
    parser.addOption(
        QCommandLineOption(backupOption, u"Reads the iPhone backup in DIR instead of the Mac's history."_s, u"DIR"_s));
    parser.addOption(QCommandLineOption(passwordStdinOption,
        u"Reads the backup's password from the first line of standard input, without its line end."_s));
    parser.addOption(QCommandLineOption(fromOption,
        u"save and print: the first day to write, as YYYY-MM-DD (the first message unless told)."_s, u"DATE"_s));
    parser.addOption(QCommandLineOption(toOption,
        u"save and print: the last day to write, as YYYY-MM-DD (the last message unless told)."_s, u"DATE"_s));
    // These only shape the help text. The parser does not enforce them, so commandOf counts the
    // words itself.
    parser.addPositionalArgument(u"command"_s, u"list, save, print or backups."_s);
    parser.addPositionalArgument(u"id"_s, u"The id of a conversation, as list shows it, or chat:N."_s, u"[id]"_s);
}

// The match is exact and case-sensitive. Help and version are not found here, as they are options
// and not words.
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
    if (name == u"backups"_s) {
        return Command::backups;
    }
    return std::nullopt;
}

// What the command line asks for, before the options that choose the history.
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
    // Counts the command word too. "save" alone has one word of two and lacks its id, while "list
    // x" has two of one, and words.at(1) names the "x".
    const qsizetype expected = *command == Command::list || *command == Command::backups ? 1 : 2;
    if (words.size() < expected) {
        return UsageError { u"The %1 command needs the id of a conversation."_s.arg(name) };
    }
    if (words.size() > expected) {
        return UsageError { u"Unexpected argument '%1'."_s.arg(words.at(expected)) };
    }
    if (json && *command == Command::print) {
        return UsageError { u"The print command has no --json option."_s };
    }
    // value(1) gives an empty id for list and backups, where at(1) would be out of range.
    return Invocation { .command = *command, .id = words.value(1), .json = json };
}

// Expects the backup fields to be filled in already. Whether --backup was given comes separately,
// because "--backup=" leaves the same empty folder as no option at all.
std::variant<Invocation, UsageError> historyChecked(Invocation invocation, bool backupGiven)
{
    if (invocation.command == Command::backups && backupGiven) {
        return UsageError { u"The backups command has no --backup option."_s };
    }
    if (backupGiven && invocation.backup.isEmpty()) {
        return UsageError { u"The --backup option needs a folder."_s };
    }
    if (invocation.passwordStdin && !backupGiven) {
        return UsageError { u"The --password-stdin option goes with --backup."_s };
    }
    return invocation;
}

// A day as --from or --to gives it: four digits of the year, two of the month, two of the day,
// a date of the calendar.
std::optional<QDate> dayOf(const QString& text)
{
    // Checks the shape alone: "2024-2-3" stops here, while "2024-02-30" passes and is refused
    // below as no date of the calendar.
    static const QRegularExpression form(u"^[0-9]{4}-[0-9]{2}-[0-9]{2}$"_s);
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QDate day = QDate::fromString(text, u"yyyy-MM-dd"_s);
    return day.isValid() ? std::optional(day) : std::nullopt;
}

// The period that --from and --to give, for save and print alone.
std::variant<Invocation, UsageError> periodChecked(Invocation invocation, const QCommandLineParser& parser)
{
    for (const QString& option : { fromOption, toOption }) {
        if (!parser.isSet(option)) {
            continue;
        }
        // Help and version have returned before this point, so a command that is neither save nor
        // print is list or backups, as the message assumes.
        if (invocation.command != Command::save && invocation.command != Command::print) {
            return UsageError { u"The %1 command has no --%2 option."_s.arg(
                invocation.command == Command::list ? u"list"_s : u"backups"_s, option) };
        }
        // When an option is repeated, the parser's value is the last one given.
        const std::optional<QDate> day = dayOf(parser.value(option));
        if (!day) {
            return UsageError { u"The --%1 option needs a date of the calendar as YYYY-MM-DD, not '%2'."_s.arg(
                option, parser.value(option)) };
        }
        (option == fromOption ? invocation.period.from : invocation.period.to) = day;
    }
    // Compared only after the loop, when both days are known. Equal days are allowed and mean a
    // period of one day; with one side left out there is nothing to compare.
    if (invocation.period.from && invocation.period.to && *invocation.period.from > *invocation.period.to) {
        return UsageError { u"The --from date comes after the --to date."_s };
    }
    return invocation;
}

}  // namespace

std::variant<Invocation, UsageError> parseArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    describe(parser);
    // The first argument must be the program's name, which the parser skips. Unlike process(),
    // parse() returns on an error and so leaves the exit status to the caller.
    if (!parser.parse(arguments)) {
        return UsageError { parser.errorText() };
    }
    // Looked at before the words, so that --help works with no command or with a wrong one. Help
    // wins when --version is given too, but an unknown option has already failed above.
    if (parser.isSet(helpOption)) {
        return Invocation { .command = Command::help };
    }
    if (parser.isSet(versionOption)) {
        return Invocation { .command = Command::version };
    }
    std::variant<Invocation, UsageError> parsed = commandOf(parser.positionalArguments(), parser.isSet(jsonOption));
    auto* invocation = std::get_if<Invocation>(&parsed);
    if (invocation == nullptr) {
        return parsed;
    }
    // Filled in before the checks, which read these fields. Unlike value(), values() keeps every
    // file of a repeated --contacts, in the order given.
    invocation->contactFiles = parser.values(contactsOption);
    invocation->backup = parser.value(backupOption);
    invocation->passwordStdin = parser.isSet(passwordStdinOption);
    parsed = historyChecked(std::move(*invocation), parser.isSet(backupOption));
    // The assignment replaced what the old pointer referred to, perhaps with an error, so the
    // pointer must be taken again.
    invocation = std::get_if<Invocation>(&parsed);
    // The period comes last, so "list --backup= --from 2024-01-01" is told about the missing
    // folder and not about --from.
    return invocation != nullptr ? periodChecked(std::move(*invocation), parser) : parsed;
}

QString helpText()
{
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

}  // namespace quillo::cli
