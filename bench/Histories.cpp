/*
 * Prepares what a benchmark runs over: it takes the program's own options out of argc and argv,
 * finds or writes a history, and makes it the process's home. The options must be taken before the
 * benchmark library reports unrecognized arguments, since it does not know them.
 */
#include "bench/Histories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace quillo::bench {

std::optional<QString> takeOption(int& argc, char** argv, QStringView name)
{
    const QByteArray prefix = "--" + name.toUtf8() + '=';
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith(prefix)) {
            // Moves the later arguments one place left over the match. Only the first match is
            // taken, so a repeated option stays behind in argv.
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            return QString::fromLocal8Bit(argument.sliced(prefix.size()));
        }
    }
    return std::nullopt;
}

qint64 takeCount(int& argc, char** argv, QStringView name, qint64 fallback)
{
    const std::optional<QString> given = takeOption(argc, argv, name);
    if (!given) {
        return fallback;
    }
    bool ok = false;
    const qint64 count = given->toLongLong(&ok);
    // The conversion also fails for text such as "10k" and for numbers too large for 64 bits.
    if (!ok || count < 1) {
        throw std::invalid_argument("--" + name.toString().toStdString() + " takes a positive whole number");
    }
    return count;
}

QString historiesFolder(int& argc, char** argv)
{
    if (std::optional<QString> given = takeOption(argc, argv, u"histories")) {
        return *given;
    }
    const QString named = qEnvironmentVariable("QUILLO_BENCH_HISTORIES");
    return named.isEmpty() ? QString::fromUtf8(QUILLO_BENCH_DEFAULT_HISTORIES) : named;
}

QString cachedHistory(const QString& folder, const QString& name, const std::function<void(const QString&)>& write)
{
    const QString home = QDir(folder).absoluteFilePath(name);
    // Only the presence of the database is tested, not its content, so the name must tell apart
    // whatever changes what is written.
    if (QFileInfo::exists(home + u"/Library/Messages/chat.db"_s)) {
        return home;
    }
    const QString partial = home + u".partial"_s;
    // Clears what an interrupted run left, so that the writer starts in an empty folder.
    QDir(partial).removeRecursively();
    if (!QDir().mkpath(partial)) {
        throw std::runtime_error("cannot create " + QFile::encodeName(partial).toStdString());
    }
    std::fprintf(stderr, "Writing the history %s, kept for later runs...\n", qPrintable(home));
    write(partial);
    if (!QDir().rename(partial, home)) {
        throw std::runtime_error("cannot rename " + QFile::encodeName(partial).toStdString());
    }
    return home;
}

void useHome(const QString& home)
{
    qputenv("HOME", QFile::encodeName(home));
}

}  // namespace quillo::bench
