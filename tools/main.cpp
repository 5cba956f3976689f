#include <cstdio>
#include <optional>
#include <stdexcept>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include "tools/SampleAddressBooks.h"
#include "tools/SampleBackup.h"
#include "tools/SampleHistory.h"

namespace {

constexpr int failed = 1;
constexpr int badUsage = 2;
constexpr qint64 mostMessages = 100'000'000;
constexpr qint64 mostPeople = 1'000'000;

struct Options
{
    QString home;
    QString backup;
    std::optional<QByteArray> password;
    quint32 iterations = 10;
    quint64 seed = 1;
    qint64 messages = 2000;
    std::optional<qint64> macPeople;  // the Mac's Contacts folder too, with this many more people
};

void complain(const QString& message)
{
    std::fprintf(stderr, "quillo-sample-history: %s\n", qPrintable(message));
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
    parser.addOptions({ home, backup, password, iterations, seed, messages, macBooks });
    if (!parser.parse(arguments)) {
        complain(parser.errorText());
        return std::nullopt;
    }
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
    if (options.home.isEmpty() == options.backup.isEmpty() || !parser.positionalArguments().isEmpty()) {
        complain(QStringLiteral("give the home directory with --home DIR or the backup folder with --backup DIR"));
        return std::nullopt;
    }
    if ((options.password || parser.isSet(iterations)) && options.backup.isEmpty()) {
        complain(QStringLiteral("--password and --iterations go with --backup"));
        return std::nullopt;
    }
    if (parser.isSet(macBooks) && options.home.isEmpty()) {
        complain(QStringLiteral("--mac-address-book goes with --home"));
        return std::nullopt;
    }
    if (!iterationsOk || options.iterations < 1 || options.iterations > 2'000'000'000) {
        complain(QStringLiteral("--iterations takes a count from 1 to 2000000000"));
        return std::nullopt;
    }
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
    return options;
}

}  // namespace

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
        if (!options->backup.isEmpty()) {
            quillo::tools::BackupOptions backup;
            backup.password = options->password;
            backup.doubleIterations = options->iterations;
            backup.seed = options->seed;
            quillo::tools::writeSampleBackup(QDir(options->backup).absolutePath(), options->messages, backup);
            return 0;
        }
        const QString home = QDir(options->home).absolutePath();
        quillo::tools::writeSampleHistory(home, options->seed, options->messages);
        if (options->macPeople) {
            quillo::tools::writeSampleMacAddressBooks(home, *options->macPeople);
        }
    } catch (const std::exception& e) {
        complain(QString::fromLocal8Bit(e.what()));
        return failed;
    }
    return 0;
}
