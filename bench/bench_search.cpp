// The search panel over the full-size encrypted store (a million captures;
// fewer with TAVRIK_BENCH_CAPTURES): from the end of the typing pause to the
// results in the list model, for typed words. Target: 80 ms at the 95th
// percentile. Figures are printed, never asserted.
#include "StoreGenerator.h"

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/Database.h"
#include "ui/search/SearchViewModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

using namespace tavrik;
using namespace tavrik::bench;

namespace {


void BM_KeystrokeToResults(benchmark::State& state)
{
    ManualClock clock(StoreGenerator::after(StoreGenerator::fullSize()));
    SearchViewModel::Services services;
    services.database = [] { return StoreGenerator::fullSizeDatabase(); };
    services.clock = &clock;
    services.calendar = [] { return Calendar{QTimeZone::utc(), Qt::Monday}; };
    // The database work runs where the pool would run it; here on this
    // thread, so the figure is the whole road without thread hops.
    services.background = [](std::function<void()> work) { work(); };
    SearchViewModel model(std::move(services));
    StoreGenerator generator(11);
    const QStringList queries = generator.typedQueries(64);
    std::vector<double> ms;
    qsizetype next = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        model.setQuery(queries[next++ % queries.size()]);
        QElapsedTimer timer;
        timer.start();
        clock.advance(SearchViewModel::kDebounce);
        while (model.phase() == SearchViewModel::Phase::searching)
            QCoreApplication::processEvents();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        rows += std::size_t(model.results()->rowCount());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["target_p95_ms"] = 80;
    state.counters["rows_per_search"] = double(rows) / double(ms.size());
    state.counters["captures"] = double(StoreGenerator::fullSize().captures);
}
BENCHMARK(BM_KeystrokeToResults)->Iterations(64)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
