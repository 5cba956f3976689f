// The search of the conversation list: Model::filtered() for a query of 1, 3 and 8 characters, over
// the conversations a real load of the model lists from a generated history of that many chats, ten
// messages each on average (named groups of the same name merge, and some chats stay empty, so about
// four in five are listed).
//
//     quillo-bench-filter [--chats=N] [--histories=DIR] [benchmark options]

#include "bench/Contacts.h"
#include "bench/Histories.h"
#include "messages/Messages.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tools/SampleHistory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using namespace quillo;

constexpr qint64 defaultChats = 20'000;
constexpr quint64 historySeed = 23;
constexpr qint64 messagesPerChat = 10;

// No chat stands out: the busiest holds 2% of the messages, about as many as the Zipf-like tail's
// first gives to each of its busiest.
void writeWideHistory(const QString& home, qint64 chats)
{
    tools::writeSampleHistory(
        home, historySeed, messagesPerChat * chats, tools::HistoryShape { .chats = chats, .busiestShare = 0.02 });
}

// The address book knows three people in four of the history.
std::shared_ptr<MemoryAddressBook> addressBook()
{
    MessagesDB::Opened opened = MessagesDB::open();
    if (!opened.db) {
        throw std::runtime_error("cannot open " + MessagesDB::path().toStdString());
    }
    const std::unique_ptr<ContactNames> none = bench::loadedNames({});
    auto book = std::make_shared<MemoryAddressBook>();
    book->setContacts(bench::knownContacts(bench::listedHandles(opened.db->conversations(*none).conversations)));
    return book;
}

std::shared_ptr<Model> loadedModel()
{
    std::shared_ptr<Model> model = Model::create(addressBook(), std::make_shared<FakeUserSession>());
    model->load();
    while (model->stage().is == Model::Stage::Case::loading) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (model->stage().is != Model::Stage::Case::list) {
        throw std::runtime_error("the model could not load the history");
    }
    return model;
}

void benchFiltered(benchmark::State& state, Model& model, const QString& query)
{
    model.setQuery(query);
    qsizetype found = 0;
    for (auto _ : state) {
        found = model.filtered().size();
    }
    const qsizetype listed = model.conversations().size();
    state.SetItemsProcessed(state.iterations() * listed);
    state.SetLabel(query.toStdString());
    state.counters["conversations"] = static_cast<double>(listed);
    state.counters["matches"] = static_cast<double>(found);
    state.counters["per_conversation"] = benchmark::Counter(
        static_cast<double>(listed), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void registerAll(Model& model)
{
    for (const QString& query : { u"a"_s, u"Lee"_s, u"Book clu"_s }) {
        const std::string name = "Filtered/chars:" + std::to_string(query.size());
        benchmark::RegisterBenchmark(name.c_str(), [model = &model, query](benchmark::State& s) {
            benchFiltered(s, *model, query);
        })->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const QString folder = bench::historiesFolder(argc, argv);
        const qint64 chats = bench::takeCount(argc, argv, u"chats", defaultChats);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            return 2;
        }
        const QCoreApplication application(argc, argv);
        const QString home = bench::cachedHistory(
            folder, u"chats-"_s + QString::number(chats), [&](const QString& at) { writeWideHistory(at, chats); });
        bench::useHome(home);
        benchmark::AddCustomContext("history", home.toStdString());
        std::shared_ptr<Model> model = loadedModel();
        registerAll(*model);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        model.reset();
        finishBackgroundWork();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillo-bench-filter: %s\n", e.what());
        return 1;
    }
    return 0;
}
