#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// What every benchmark program shares: its options, and the generated histories it runs over.
namespace quillo::bench {

// Takes `--NAME=VALUE` out of the arguments and returns VALUE, or nothing when it is not there.
std::optional<QString> takeOption(int& argc, char** argv, QStringView name);

// Takes `--NAME=N` out of the arguments: a positive whole number, `fallback` when not given.
// Throws std::invalid_argument for anything else.
qint64 takeCount(int& argc, char** argv, QStringView name, qint64 fallback);

// The folder that keeps the generated histories between runs: `--histories=DIR` among the
// arguments (taken out), else QUILLO_BENCH_HISTORIES, else bench-histories in the build folder.
QString historiesFolder(int& argc, char** argv);

// The home folder of the history called `name` in `folder`, written there by `write` first when it
// is missing. It is written under a temporary name and renamed once complete, so an interrupted
// run leaves nothing a later one would take for a history. Throws std::runtime_error on failure.
QString cachedHistory(const QString& folder, const QString& name, const std::function<void(const QString&)>& write);

// Makes `home` the home folder of this process. The store fixes the path of the live database on
// first use, so this comes before anything opens a store.
void useHome(const QString& home);

}  // namespace quillo::bench
