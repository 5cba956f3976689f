// The search of the conversation list: Model::filtered() for a query of 1, 3 and 8 characters, over
// the conversations a real load of the model lists from a generated history of that many chats.
//
//     quillo-bench-filter [--conversations=N] [--histories=DIR] [benchmark options]

#include "bench/Contacts.h"
#include "bench/Histories.h"
#include "bench/WideHistory.h"
#include "messages/Messages.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/MemoryAddressBook.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using namespace quillo;

constexpr qint64 defaultConversations = 20'000;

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
        const qint64 conversations = bench::takeCount(argc, argv, u"conversations", defaultConversations);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            return 2;
        }
        const QCoreApplication application(argc, argv);
        const QString home = bench::cachedHistory(folder, u"conversations-"_s + QString::number(conversations),
            [&](const QString& at) { bench::writeWideHistory(at, conversations); });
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
