// The Life page's model over thirty days of captures at one every two seconds
// (1,296,000 rows; TAVRIK_BENCH_TIMELINE_CAPTURES for quicker runs), the
// store bench_database_timeline uses: a whole load (its reads on the shared
// pool, then the latest day's) with the longest time the main thread was
// held, and a people gathering (the name tagger over 300 captures of each of
// 14 days). Each figure is printed beside its target, never asserted.
#include "StoreGenerator.h"

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/Database.h"
#include "database/TimelineStore.h"
#include "ui/pages/LifeGatherings.h"
#include "ui/pages/LifeModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t kSecondsBetweenCaptures = 2;
constexpr double kLoadTargetMs = 600;
constexpr double kStallTargetMs = 16;
constexpr double kPeopleTargetMs = 1500;

const StoreGenerator::Store& store()
{
    return StoreGenerator::monthLong();
}

std::shared_ptr<Database> database()
{
    static const std::shared_ptr<Database> db = std::make_shared<Database>(store().path, StoreGenerator::key());
    return db;
}

// Just after the generated store's last capture: "now" for the Life page.
QDateTime now()
{
    return StoreGenerator().capture(0).capturedAt.addSecs(store().captures * kSecondsBetweenCaptures);
}

double since(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

double percentile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
}

void BM_LifeModelLoad(benchmark::State& state)
{
    ManualClock clock(now());
    std::atomic<int> running{0};
    int started = 0;
    LifeModel::Services services;
    services.database = [] { return database(); };
    services.clock = &clock;
    services.background = [&](std::function<void()> job) {
        ++started;
        ++running;
        QThreadPool::globalInstance()->start([job = std::move(job), &running] {
            job();
            --running;
        });
    };
    LifeModel model(std::move(services));

    std::vector<double> loads;
    std::vector<double> stalls; // the longest main-thread slice of each load
    for (auto _ : state) {
        started = 0;
        double longestStall = 0;
        const auto start = SteadyClock::now();
        model.load();
        // The load's reads, its apply step, the latest day's reads and theirs:
        // every slice the main thread spends on them is one processEvents. A
        // load is done when nothing runs and applying what came started nothing.
        for (;;) {
            const int before = started;
            const bool idle = running == 0;
            const auto slice = SteadyClock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longestStall = std::max(longestStall, since(slice));
            if (idle && started == before && running == 0)
                break;
        }
        const double elapsed = since(start);
        state.SetIterationTime(elapsed / 1000.0);
        loads.push_back(elapsed);
        stalls.push_back(longestStall);
    }
    state.counters["p50_ms"] = percentile(loads, 0.5);
    state.counters["p95_ms"] = percentile(loads, 0.95);
    state.counters["target_ms"] = kLoadTargetMs;
    state.counters["main_stall_p50_ms"] = percentile(stalls, 0.5);
    state.counters["main_stall_max_ms"] = percentile(stalls, 1.0);
    state.counters["target_main_stall_max_ms"] = kStallTargetMs;
    state.counters["captures"] = double(store().captures);
    state.counters["moments"] = model.totalMoments();
}

// Each read of a load on its own, to see where a load's time goes.
void BM_LoadReads(benchmark::State& state)
{
    ManualClock clock(now());
    LifeModel::Services services;
    services.clock = &clock;
    const Calendar calendar = services.calendar;
    const QDateTime start = LifeModel(std::move(services)).windowStart();
    const QDateTime end = clock.now();
    Database& db = *database();
    const auto time = [&](const char* name, auto&& read) {
        const auto at = SteadyClock::now();
        read();
        state.counters[name] = since(at);
    };
    for (auto _ : state) {
        const auto all = SteadyClock::now();
        time("captureDays_ms", [&] { db.timeline().captureDays(LifeModel::kWindowDays, end, calendar.timeZone); });
        time("lifeTotals_ms", [&] { db.timeline().lifeTotals(start); });
        time("recordedSpans_ms", [&] { db.timeline().recordedSpans(start, end, end); });
        time("topApps_ms", [&] { db.timeline().topApps(calendar.startOfDay(end).addDays(-1), calendar.startOfDay(end), 4); });
        state.SetIterationTime(since(all) / 1000.0);
    }
}

void BM_GatherPeople(benchmark::State& state)
{
    ManualClock clock(now());
    LifeModel::Services services;
    services.clock = &clock;
    const Calendar calendar = services.calendar;
    const QDateTime windowStart = LifeModel(std::move(services)).windowStart();

    std::vector<double> runs;
    qsizetype people = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        people = gatherPeople({}, windowStart, *database(), calendar).size();
        const double elapsed = since(start);
        state.SetIterationTime(elapsed / 1000.0);
        runs.push_back(elapsed);
    }
    state.counters["p50_ms"] = percentile(runs, 0.5);
    state.counters["p95_ms"] = percentile(runs, 0.95);
    state.counters["target_ms"] = kPeopleTargetMs;
    state.counters["people"] = double(people);
}

} // namespace

BENCHMARK(BM_LifeModelLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadReads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GatherPeople)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    store(); // generate outside any timing
    database();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
