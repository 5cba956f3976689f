// The decoding of message bodies kept only as archived attributed strings (message.attributedBody):
// MessagesDB::decodeAttributed over a batch of archives in the real layout, of short texts and of
// texts of 128 bytes or more (whose length takes the two-byte form).
//
//     quillo-bench-decode [benchmark options]

#include "messages/Messages.h"
#include "tools/ArchivedString.h"
#include "tools/Random.h"
#include "tools/SampleText.h"

#include <benchmark/benchmark.h>

#include <QList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace quillo;

constexpr qsizetype batchSize = 1000;
constexpr qsizetype longBytes = 128;

// Sample message texts, all shorter than longBytes of UTF-8 or all at least that long, archived
// alternately with both classes that real databases hold.
QList<QByteArray> batch(bool longTexts)
{
    tools::Random random(longTexts ? 2 : 1);
    QList<QByteArray> blobs;
    while (blobs.size() < batchSize) {
        QString text = tools::sampleBody(random);
        while (longTexts && text.toUtf8().size() < longBytes) {
            text += u' ' + tools::sampleBody(random);
        }
        if (!longTexts && text.toUtf8().size() >= longBytes) {
            continue;
        }
        const auto archivedClass = blobs.size() % 2 == 0 ? tools::ArchivedClass::mutableAttributedString
                                                         : tools::ArchivedClass::attributedString;
        blobs.append(tools::archivedAttributedString(text, archivedClass));
    }
    return blobs;
}

bool allDecode(const QList<QByteArray>& blobs)
{
    for (const QByteArray& blob : blobs) {
        if (!MessagesDB::decodeAttributed(blob)) {
            return false;
        }
    }
    return true;
}

void benchDecode(benchmark::State& state, const QList<QByteArray>& blobs)
{
    qint64 bytes = 0;
    for (const QByteArray& blob : blobs) {
        bytes += blob.size();
    }
    for (auto _ : state) {
        for (const QByteArray& blob : blobs) {
            std::optional<QString> text = MessagesDB::decodeAttributed(blob);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * blobs.size());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["bodies"] = static_cast<double>(blobs.size());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    const QList<QByteArray> shortBlobs = batch(false);
    const QList<QByteArray> longBlobs = batch(true);
    if (!allDecode(shortBlobs) || !allDecode(longBlobs)) {
        std::fprintf(stderr, "quillo-bench-decode: a sample archive does not decode\n");
        return 1;
    }
    benchmark::RegisterBenchmark("DecodeAttributed/short", [&](benchmark::State& s) {
        benchDecode(s, shortBlobs);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DecodeAttributed/long", [&](benchmark::State& s) {
        benchDecode(s, longBlobs);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
