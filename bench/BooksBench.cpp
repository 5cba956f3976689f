// The load with the history's own address books: the snapshot, the refresh of the name index and
// the listing, over a generated history whose home holds a Mac's Contacts folder of N people
// besides the sample ones, against the same load without reading any book. The difference is what
// the Mac's books add to a load; each load reads each book once (counted for the desktop's).
//
//     quillo-bench-books --people=N [--messages=N] [--histories=DIR] [benchmark options]

#include "bench/Histories.h"
#include "messages/ContactNames.h"
#include "messages/Messages.h"
#include "messages/books/LoadBooks.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tools/SampleAddressBooks.h"
#include "tools/SampleHistory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using namespace quillo;

constexpr quint64 historySeed = 1;
constexpr qint64 defaultMessages = 10'000;
constexpr qint64 defaultPeople = 5000;

// One load as the model runs it; the store's removal is not waited for by anyone, so not timed.
void benchLoad(benchmark::State& state, bool readBooks)
{
    const auto desktop = std::make_shared<MemoryAddressBook>();
    qsizetype listed = 0;
    for (auto _ : state) {
        std::shared_ptr<MessagesDB> db = MessagesDB::open().db;
        if (!db) {
            state.SkipWithError("the history could not be opened");
            break;
        }
        ContactNames names(desktop);
        if (readBooks) {
            names.load(*booksOfLoad(desktop, *liveFolder(), db->snapshotDirectory(), {}));
        }
        listed = db->conversations(names).conversations.size();
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["conversations"] = static_cast<double>(listed);
    state.counters["desktopReadsPerLoad"]
        = static_cast<double>(desktop->reads()) / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const QString folder = bench::historiesFolder(argc, argv);
        const qint64 messages = bench::takeCount(argc, argv, u"messages", defaultMessages);
        const qint64 people = bench::takeCount(argc, argv, u"people", defaultPeople);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            return 2;
        }
        const QString home
            = bench::cachedHistory(folder, u"%1-mac-%2"_s.arg(messages).arg(people), [&](const QString& at) {
                  tools::writeSampleHistory(at, historySeed, messages);
                  tools::writeSampleMacAddressBooks(at, people);
              });
        bench::useHome(home);
        benchmark::AddCustomContext("history", home.toStdString());
        benchmark::AddCustomContext("people", std::to_string(people));
        const auto slow = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
        slow(benchmark::RegisterBenchmark("Load/books:none", [](benchmark::State& s) { benchLoad(s, false); }));
        slow(benchmark::RegisterBenchmark("Load/books:mac", [](benchmark::State& s) { benchLoad(s, true); }));
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillo-bench-books: %s\n", e.what());
        return 1;
    }
    return 0;
}
