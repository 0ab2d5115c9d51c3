// The memory cards' reads over the million-capture store (TAVRIK_BENCH_CAPTURES
// for other sizes), the newest 100,000 with vectors: from the card coming on
// screen to its figures, read on the shared pool while the main thread turns
// its event loop. Printed: p50 and p95 of the wait for the search by meaning
// card's counts (target 300 ms) and for the learned card's counts (target
// 100 ms).
#include "Latency.h"
#include "StoreGenerator.h"

#include "database/Database.h"
#include "ui/connect/LearnedCardModel.h"
#include "ui/connect/SemanticSearchCardModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr std::int64_t kCaptures = 1'000'000;
constexpr std::int64_t kEmbeddings = 100'000;

std::shared_ptr<Database> database()
{
    static const std::shared_ptr<Database> db = [] {
        const std::int64_t captures = StoreGenerator::captureCount(kCaptures);
        const StoreGenerator::Store store = StoreGenerator::prepare({captures, std::min(kEmbeddings, captures), 768, 42});
        return std::make_shared<Database>(store.path, StoreGenerator::key());
    }();
    return db;
}

// Milliseconds from `start()` until `landed()`, turning the event loop.
template <class Start, class Landed>
double waitFor(Start start, Landed landed)
{
    QElapsedTimer timer;
    timer.start();
    start();
    while (!landed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_SemanticSearchCounts(benchmark::State& state)
{
    const std::shared_ptr<Database> store = database();
    std::vector<double> waits;
    std::int64_t embedded = 0;
    std::int64_t total = 0;
    for (auto _ : state) {
        SemanticSearchCardModel::Services services;
        services.database = [store] { return store; };
        services.semanticSearch.read = [] { return true; };
        services.installed = [] { return true; };
        services.embeddingModel = [] { return StoreGenerator::model(); };
        SemanticSearchCardModel model(services);
        const double elapsed = waitFor([&model] { model.refresh(); }, [&model] { return model.stats().total > 0; });
        state.SetIterationTime(elapsed / 1000.0);
        waits.push_back(elapsed);
        embedded = model.stats().embedded;
        total = model.stats().total;
    }
    reportLatency(state, waits, 300);
    state.counters["embedded"] = double(embedded);
    state.counters["captures"] = double(total);
}
BENCHMARK(BM_SemanticSearchCounts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LearnedCounts(benchmark::State& state)
{
    const std::shared_ptr<Database> store = database();
    std::vector<double> waits;
    for (auto _ : state) {
        StoreCardServices services;
        services.database = [store] { return store; };
        LearnedCardModel model(services);
        const double elapsed = waitFor([&model] { model.load(); }, [&model] { return model.counts().has_value(); });
        state.SetIterationTime(elapsed / 1000.0);
        waits.push_back(elapsed);
    }
    reportLatency(state, waits, 100);
}
BENCHMARK(BM_LearnedCounts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
