// The storage card over the million-capture store (TAVRIK_BENCH_CAPTURES for
// other sizes): from the card coming on screen to its figures, measured on
// the shared pool while the main thread keeps turning its event loop. Printed:
// p50 and p95 of the wait (target 300 ms), the time refresh() holds the main
// thread, and the longest the loop went without a turn meanwhile.
#include "StoreGenerator.h"

#include "database/Database.h"
#include "ui/settings/StorageUsageCardModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

void BM_StorageCardFigures(benchmark::State& state)
{
    const std::shared_ptr<Database> database = StoreGenerator::fullSizeDatabase();
    std::vector<double> waits;
    double longestCall = 0;
    double longestTurn = 0;
    int rows = 0;
    for (auto _ : state) {
        StorageUsageCardModel::Services services;
        services.database = [database] { return database; };
        StorageUsageCardModel model(services);
        QElapsedTimer timer;
        timer.start();
        model.refresh();
        longestCall = std::max(longestCall, double(timer.nsecsElapsed()) / 1e6);
        qint64 lastTurn = timer.nsecsElapsed();
        while (!model.measured()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 now = timer.nsecsElapsed();
            longestTurn = std::max(longestTurn, double(now - lastTurn) / 1e6);
            lastTurn = now;
        }
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        waits.push_back(elapsed);
        rows = model.usage()->rowCount;
    }
    std::sort(waits.begin(), waits.end());
    const auto at = [&](double q) { return waits[std::min(waits.size() - 1, std::size_t(q * double(waits.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["target_ms"] = 300;
    state.counters["refresh_call_ms"] = longestCall;
    state.counters["longest_loop_turn_ms"] = longestTurn;
    state.counters["captures"] = rows;
}
BENCHMARK(BM_StorageCardFigures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
