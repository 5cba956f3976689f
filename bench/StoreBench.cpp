// The store over one generated sample history: the snapshot, the load (snapshot and listing) with
// an empty and with a 5,000-contact index, the export of the largest conversation, whole and over a
// period, and the reading of its first message's time.
//
//     quillo-bench-store --messages=N [--histories=DIR] [benchmark options]

#include "bench/Contacts.h"
#include "bench/Histories.h"
#include "messages/Messages.h"
#include "tools/SampleHistory.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using namespace quillo;

constexpr quint64 historySeed = 1;
constexpr qint64 defaultMessages = 10'000;
constexpr qsizetype indexSize = 5000;

std::shared_ptr<MessagesDB> openOrSkip(benchmark::State& state)
{
    MessagesDB::Opened opened = MessagesDB::open();
    if (!opened.db) {
        state.SkipWithError("the history could not be opened");
    }
    return opened.db;
}

// The snapshot is removed when the store closes, which the user does not wait for: not timed.
void closeUntimed(benchmark::State& state, std::shared_ptr<MessagesDB>& db)
{
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
}

void benchSnapshot(benchmark::State& state)
{
    for (auto _ : state) {
        std::shared_ptr<MessagesDB> db = openOrSkip(state);
        if (!db) {
            break;
        }
        closeUntimed(state, db);
    }
}

void benchLoad(benchmark::State& state, const ContactNames& names)
{
    qsizetype listed = 0;
    for (auto _ : state) {
        std::shared_ptr<MessagesDB> db = openOrSkip(state);
        if (!db) {
            break;
        }
        listed = db->conversations(names).conversations.size();
        closeUntimed(state, db);
    }
    state.counters["conversations"] = static_cast<double>(listed);
}

void benchContactIndex(benchmark::State& state, const QList<AddressBookContact>& contacts)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::loadedNames(contacts));
    }
    state.SetItemsProcessed(state.iterations() * contacts.size());
}

const Conversation& largest(const QList<Conversation>& conversations)
{
    return *std::max_element(conversations.begin(), conversations.end(),
        [](const Conversation& a, const Conversation& b) { return a.count < b.count; });
}

// Items are the messages of the conversation, as the listing counts them.
void benchExport(benchmark::State& state, const MessagesDB& db, const ContactNames& names,
    const Conversation& conversation, const Period& period = {})
{
    qint64 lines = 0;
    for (auto _ : state) {
        lines = db.exportTranscript(conversation, names, u"Me"_s, period).count;
    }
    state.SetItemsProcessed(state.iterations() * conversation.count);
    state.counters["lines"] = static_cast<double>(lines);
}

// What the span of the list screen reads when the conversation is selected.
void benchFirstMessage(benchmark::State& state, const MessagesDB& db, const Conversation& conversation)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.firstMessage(conversation));
    }
    state.counters["messages"] = static_cast<double>(conversation.count);
}

// The local day of a point in time.
QDate dayOf(TimePoint time)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(time) + referenceDateUnixSeconds).date();
}

// A contact index and the largest conversation as listed with it.
struct Index
{
    std::unique_ptr<ContactNames> names;
    Conversation largest;
};

// What the benchmarks share, made once: the store the exports read, and the two contact indexes.
struct Shared
{
    std::shared_ptr<MessagesDB> db;
    QList<AddressBookContact> contacts;
    Index none;
    Index full;
    Period lastYear;  // the last 365 days of the largest conversation
    Period span;  // its first to its last day: every message, each one checked
};

Shared prepare()
{
    Shared shared { .db = MessagesDB::open().db };
    if (!shared.db) {
        throw std::runtime_error("cannot open " + MessagesDB::path().toStdString());
    }
    shared.none.names = bench::loadedNames({});
    const QList<Conversation> listed = shared.db->conversations(*shared.none.names).conversations;
    shared.none.largest = largest(listed);
    shared.contacts = bench::knownContacts(bench::listedHandles(listed));
    shared.contacts.resize(std::min(shared.contacts.size(), indexSize));
    bench::addStrangers(shared.contacts, indexSize);
    shared.full.names = bench::loadedNames(shared.contacts);
    shared.full.largest = largest(shared.db->conversations(*shared.full.names).conversations);
    const QDate last = dayOf(shared.none.largest.last);
    shared.lastYear = { last.addDays(-364), last };
    shared.span = { dayOf(shared.db->firstMessage(shared.none.largest).value_or(0)), last };
    return shared;
}

// The benchmarks keep a pointer to what they share, which outlives them.
void registerAll(const Shared& shared)
{
    const auto slow = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    const Shared* const all = &shared;
    slow(benchmark::RegisterBenchmark("Snapshot", benchSnapshot));
    slow(benchmark::RegisterBenchmark(
        "Load/contacts:0", [all](benchmark::State& s) { benchLoad(s, *all->none.names); }));
    slow(benchmark::RegisterBenchmark(
        "Load/contacts:5000", [all](benchmark::State& s) { benchLoad(s, *all->full.names); }));
    slow(benchmark::RegisterBenchmark(
        "ContactIndex/contacts:5000", [all](benchmark::State& s) { benchContactIndex(s, all->contacts); }));
    slow(benchmark::RegisterBenchmark("Export/contacts:0",
        [all](benchmark::State& s) { benchExport(s, *all->db, *all->none.names, all->none.largest); }));
    slow(benchmark::RegisterBenchmark("Export/contacts:5000",
        [all](benchmark::State& s) { benchExport(s, *all->db, *all->full.names, all->full.largest); }));
    slow(benchmark::RegisterBenchmark("Export/period:span",
        [all](benchmark::State& s) { benchExport(s, *all->db, *all->none.names, all->none.largest, all->span); }));
    slow(benchmark::RegisterBenchmark("Export/period:lastyear",
        [all](benchmark::State& s) { benchExport(s, *all->db, *all->none.names, all->none.largest, all->lastYear); }));
    slow(benchmark::RegisterBenchmark(
        "FirstMessage", [all](benchmark::State& s) { benchFirstMessage(s, *all->db, all->none.largest); }));
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const QString folder = bench::historiesFolder(argc, argv);
        const qint64 messages = bench::takeCount(argc, argv, u"messages", defaultMessages);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            return 2;
        }
        const QString home = bench::cachedHistory(folder, QString::number(messages),
            [&](const QString& at) { tools::writeSampleHistory(at, historySeed, messages); });
        bench::useHome(home);
        benchmark::AddCustomContext("history", home.toStdString());
        benchmark::AddCustomContext("messages", std::to_string(messages));
        const Shared shared = prepare();
        registerAll(shared);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillo-bench-store: %s\n", e.what());
        return 1;
    }
    return 0;
}
