#include <cstdio>
#include <optional>
#include <stdexcept>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include "tools/SampleHistory.h"

namespace {

constexpr int failed = 1;
constexpr int badUsage = 2;
constexpr qint64 mostMessages = 100'000'000;

struct Options
{
    QString home;
    quint64 seed = 1;
    qint64 messages = 2000;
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
    parser.addOptions({ home, seed, messages });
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
    options.home = parser.value(home);
    options.seed = parser.value(seed).toULongLong(&seedOk);
    options.messages = parser.value(messages).toLongLong(&countOk);
    if (options.home.isEmpty() || !parser.positionalArguments().isEmpty()) {
        complain(QStringLiteral("give the home directory with --home DIR, and nothing else"));
        return std::nullopt;
    }
    if (!seedOk || !countOk || options.messages < 1 || options.messages > mostMessages) {
        complain(QStringLiteral("--seed takes a whole number, --messages a count from 1 to %1").arg(mostMessages));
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
        QStringLiteral("Writes DIR/Library/Messages/chat.db, a sample Messages history with the real macOS schema."));
    parser.addHelpOption();
    const std::optional<Options> options = parse(parser, QCoreApplication::arguments());
    if (!options) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return badUsage;
    }
    try {
        quillo::tools::writeSampleHistory(QDir(options->home).absolutePath(), options->seed, options->messages);
    } catch (const std::exception& e) {
        complain(QString::fromLocal8Bit(e.what()));
        return failed;
    }
    return 0;
}
