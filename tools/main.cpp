/*
 * Parses and checks the command line, then writes either a sample history under a home directory,
 * with the Mac's address books on request, or an iPhone backup. parse() fills an Options and calls
 * parseShape() last; each prints its own complaint and returns nullopt when it refuses something,
 * upon which main() adds the help text and returns badUsage. The writers are called only once all
 * the arguments have passed. What they throw as std::exception becomes a message on stderr and the
 * exit code `failed`.
 */
#include <cstdio>
#include <optional>
#include <stdexcept>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHash>

#include "tools/SampleAddressBooks.h"
#include "tools/SampleBackup.h"
#include "tools/SampleHistory.h"

namespace {

// Exit codes: `failed` when a writer throws, `badUsage` when the arguments are refused. Success
// and --help give 0.
constexpr int failed = 1;
constexpr int badUsage = 2;
// Inclusive upper limits, checked during parsing, before a writer gets the counts.
constexpr qint64 mostMessages = 100'000'000;
constexpr qint64 mostPeople = 1'000'000;
constexpr qint64 mostChats = 10'000'000;

// Once parse() has returned it, exactly one of `home` and `backup` is non-empty, and main() picks
// the writer by that alone. The initial values of iterations, seed and messages are overwritten
// there, so the defaults that count are the strings given to the parser's options.
struct Options
{
    QString home;
    QString backup;
    // Unset means that --password was not given; an empty password that was given is still set.
    std::optional<QByteArray> password;
    quint32 iterations = 10;
    quint64 seed = 1;
    qint64 messages = 2000;
    // 0 still asks for the folder; only an unset value leaves it out.
    std::optional<qint64> macPeople;  // the Mac's Contacts folder too, with this many more people
    quillo::tools::HistoryShape shape;
};

void complain(const QString& message)
{
    std::fprintf(stderr, "quillo-sample-history: %s\n", qPrintable(message));
}

// Holds the option objects together, because parse() registers them through all() and parseShape()
// then looks up their values with the same objects. An option added here must be added to all() as
// well, or the parser will not know it.
struct ShapeOptions
{
    // Has no default string, unlike the options with a value below: when it is absent,
    // parseShape() leaves the shape's `chats` as HistoryShape initialises it.
    QCommandLineOption chats { QStringLiteral("chats"),
        QStringLiteral("Number of chats, at least 18 (default one per 250 messages, at most 4018)."),
        QStringLiteral("N") };
    QCommandLineOption busiest { QStringLiteral("busiest"),
        QStringLiteral("How many chats share the busiest share, 1 to 9 (default 1)."), QStringLiteral("N"),
        QStringLiteral("1") };
    QCommandLineOption busiestShare { QStringLiteral("busiest-share"),
        QStringLiteral("Share of the messages the busiest chats hold, from 0 to below 1 (default 0.26)."),
        QStringLiteral("F"), QStringLiteral("0.26") };
    QCommandLineOption busiestGroups { QStringLiteral("busiest-groups"),
        QStringLiteral("The busiest chats are groups rather than one-to-one chats.") };
    QCommandLineOption statistics { QStringLiteral("statistics"),
        QStringLiteral("The planner's statistics written: sampled (default, as Messages does), full or none."),
        QStringLiteral("KIND"), QStringLiteral("sampled") };

    QList<QCommandLineOption> all() const { return { chats, busiest, busiestShare, busiestGroups, statistics }; }
};

// Must run after the parser has parsed. Collects the result of each conversion first and judges
// them together, so one complaint states the rules for all of them.
std::optional<quillo::tools::HistoryShape> parseShape(const QCommandLineParser& parser, const ShapeOptions& options)
{
    using quillo::tools::Statistics;
    static const QHash<QString, Statistics> kinds { { QStringLiteral("sampled"), Statistics::sampled },
        { QStringLiteral("full"), Statistics::full }, { QStringLiteral("none"), Statistics::none } };
    quillo::tools::HistoryShape shape;
    // Starts true because --chats may be absent; the other two are always converted, from their
    // defaults if need be.
    bool chatsOk = true;
    bool busiestOk = false;
    bool shareOk = false;
    if (parser.isSet(options.chats)) {
        shape.chats = parser.value(options.chats).toLongLong(&chatsOk);
        chatsOk = chatsOk && *shape.chats >= quillo::tools::fewestChats && *shape.chats <= mostChats;
    }
    shape.busiest = parser.value(options.busiest).toLongLong(&busiestOk);
    shape.busiestShare = parser.value(options.busiestShare).toDouble(&shareOk);
    shape.busiestGroups = parser.isSet(options.busiestGroups);
    // An unknown word falls back to `sampled` here only for the moment: the contains() test below
    // refuses it.
    shape.statistics = kinds.value(parser.value(options.statistics), Statistics::sampled);
    if (!chatsOk || !busiestOk || !shareOk || shape.busiest < 1 || shape.busiest > quillo::tools::mostBusiest
        || !(shape.busiestShare >= 0 && shape.busiestShare < 1) || !kinds.contains(parser.value(options.statistics))) {
        complain(QStringLiteral("--chats takes a count from %1 to %2, --busiest one from 1 to %3, --busiest-share a "
                                "fraction from 0 to below 1, --statistics sampled, full or none")
                     .arg(quillo::tools::fewestChats)
                     .arg(mostChats)
                     .arg(quillo::tools::mostBusiest));
        return std::nullopt;
    }
    return shape;
}

std::optional<Options> parse(QCommandLineParser& parser, const QStringList& arguments)
{
    const QCommandLineOption home(
        QStringLiteral("home"), QStringLiteral("Home directory to write under."), QStringLiteral("DIR"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the history (default 1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption messages(QStringLiteral("messages"), QStringLiteral("Number of messages (default 2000)."),
        QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption backup(QStringLiteral("backup"),
        QStringLiteral("Write an iPhone backup of the history into DIR instead."), QStringLiteral("DIR"));
    const QCommandLineOption password(QStringLiteral("password"),
        QStringLiteral("Encrypt the backup with this password (a test tool: it shows in the process list)."),
        QStringLiteral("P"));
    const QCommandLineOption iterations(QStringLiteral("iterations"),
        QStringLiteral("PBKDF2 rounds of the backup password's HMAC-SHA-256 step (default 10; phones use 10000000)."),
        QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption macBooks(QStringLiteral("mac-address-book"),
        QStringLiteral("Also writes the Mac's Contacts folder beside it, N made-up people added to the sample ones."),
        QStringLiteral("N"));
    const ShapeOptions shapeOptions;
    parser.addOptions({ home, backup, password, iterations, seed, messages, macBooks });
    parser.addOptions(shapeOptions.all());
    // parse(), unlike process(), returns on an error instead of ending the program, so the
    // complaint and the exit code stay in this program's hands. The help options then have to be
    // handled here too.
    if (!parser.parse(arguments)) {
        complain(parser.errorText());
        return std::nullopt;
    }
    // Comes before the checks below, as --help alone names no directory and would be refused.
    // showHelp() ends the process and does not return.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        parser.showHelp(0);
    }
    Options options;
    bool seedOk = false;
    bool countOk = false;
    bool iterationsOk = false;
    options.home = parser.value(home);
    options.backup = parser.value(backup);
    if (parser.isSet(password)) {
        options.password = parser.value(password).toUtf8();
    }
    options.iterations = parser.value(iterations).toUInt(&iterationsOk);
    options.seed = parser.value(seed).toULongLong(&seedOk);
    options.messages = parser.value(messages).toLongLong(&countOk);
    // Equal emptiness means that both directories were given or neither was; both cases are
    // refused, as are stray positional arguments. An empty string, as in --home "", counts as not
    // given.
    if (options.home.isEmpty() == options.backup.isEmpty() || !parser.positionalArguments().isEmpty()) {
        complain(QStringLiteral("give the home directory with --home DIR or the backup folder with --backup DIR"));
        return std::nullopt;
    }
    // Asks isSet() for the iterations because their value is never empty: the default of 10 is
    // there even when the option is not.
    if ((options.password || parser.isSet(iterations)) && options.backup.isEmpty()) {
        complain(QStringLiteral("--password and --iterations go with --backup"));
        return std::nullopt;
    }
    if (parser.isSet(macBooks) && options.home.isEmpty()) {
        complain(QStringLiteral("--mac-address-book goes with --home"));
        return std::nullopt;
    }
    // toUInt() reports failure for text that is not a number and for negative ones, so -5 is
    // refused by the flag and 0 by the range.
    if (!iterationsOk || options.iterations < 1 || options.iterations > 2'000'000'000) {
        complain(QStringLiteral("--iterations takes a count from 1 to 2000000000"));
        return std::nullopt;
    }
    // Stays true when the option is absent, so that the shared check below passes.
    bool peopleOk = true;
    if (parser.isSet(macBooks)) {
        options.macPeople = parser.value(macBooks).toLongLong(&peopleOk);
        peopleOk = peopleOk && *options.macPeople >= 0 && *options.macPeople <= mostPeople;
    }
    if (!seedOk || !countOk || !peopleOk || options.messages < 1 || options.messages > mostMessages) {
        complain(QStringLiteral("--seed takes a whole number, --messages a count from 1 to %1, --mac-address-book "
                                "one from 0 to %2")
                     .arg(mostMessages)
                     .arg(mostPeople));
        return std::nullopt;
    }
    std::optional<quillo::tools::HistoryShape> shape = parseShape(parser, shapeOptions);
    if (!shape) {
        return std::nullopt;
    }
    options.shape = *shape;
    return options;
}

}  // namespace

// The application object has to exist before arguments() is called, and it must outlive the
// parsing and writing below.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillo-sample-history"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes DIR/Library/Messages/chat.db, a sample Messages history with the real macOS schema,\n"
                       "or with --backup an iPhone backup holding it as sms.db."));
    parser.addHelpOption();
    const std::optional<Options> options = parse(parser, QCoreApplication::arguments());
    if (!options) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return badUsage;
    }
    try {
        // The backup branch returns on its own, so the address books are never written beside a
        // backup; parse() has already refused that combination.
        if (!options->backup.isEmpty()) {
            quillo::tools::BackupOptions backup;
            backup.password = options->password;
            backup.doubleIterations = options->iterations;
            backup.seed = options->seed;
            quillo::tools::writeSampleBackup(
                QDir(options->backup).absolutePath(), options->messages, backup, options->shape);
            return 0;
        }
        // Made absolute against the current directory once, so that both writers below get the
        // same path.
        const QString home = QDir(options->home).absolutePath();
        quillo::tools::writeSampleHistory(home, options->seed, options->messages, options->shape);
        // Reached only when the history writer has not thrown.
        if (options->macPeople) {
            quillo::tools::writeSampleMacAddressBooks(home, *options->macPeople);
        }
    } catch (const std::exception& e) {
        // complain() turns the text back into local 8-bit for stderr, so it is decoded from the
        // same encoding here.
        complain(QString::fromLocal8Bit(e.what()));
        return failed;
    }
    return 0;
}
