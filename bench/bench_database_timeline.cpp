// The reads behind Rewind, the home window and the language-model features,
// over thirty days of captures at one every two seconds (1,296,000 rows;
// TAVRIK_BENCH_TIMELINE_CAPTURES for quicker runs), generated once and cached
// under TAVRIK_BENCH_DIR: timeline moments for a day and for the month, a
// day's app runs and one seek of the playhead,
// the day strip of activity slots, the life totals, the period overview of a
// day, and the SQL console reading and rendering 500 rows. Figures are
// printed (mean, p50, p95), never asserted.
#include "StoreGenerator.h"

#include "database/Database.h"
#include "database/StatisticsStore.h"
#include "database/TimelineStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t kSecondsBetweenCaptures = 2;

const StoreGenerator::Store& store()
{
    return StoreGenerator::monthLong();
}

Database& database()
{
    static Database db(store().path, StoreGenerator::key());
    return db;
}

// The generated store's last capture, and the last whole UTC day before it.
QDateTime lastCapture()
{
    return StoreGenerator().capture(0).capturedAt.addSecs((store().captures - 1) * kSecondsBetweenCaptures);
}
QDateTime lastDayStart()
{
    return QDateTime(lastCapture().date().addDays(-1), QTime(0, 0), Qt::UTC);
}

// Runs `call` once per iteration and reports p50 and p95 beside the mean.
template <class Call>
void timed(benchmark::State& state, Call&& call)
{
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        call();
        const double elapsed = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["captures"] = double(store().captures);
}

void BM_TimelineMomentsDay(benchmark::State& state)
{
    const QDateTime start = lastDayStart();
    const QDateTime end = start.addDays(1);
    std::size_t moments = 0;
    // The bar's bucket: the window over the 1200 marks it can draw.
    timed(state, [&] { moments = std::size_t(database().timeline().timelineMoments(0, start, end, 86400.0 / 1200).size()); });
    state.counters["moments"] = double(moments);
}

// The same day in quarter-hour buckets: fewer than 1200 moments, so every
// capture of the day is read (the bar's buckets above stop at the 1200th).
void BM_TimelineMomentsWholeDay(benchmark::State& state)
{
    const QDateTime start = lastDayStart();
    const QDateTime end = start.addDays(1);
    std::size_t moments = 0;
    timed(state, [&] { moments = std::size_t(database().timeline().timelineMoments(0, start, end, 900).size()); });
    state.counters["moments"] = double(moments);
}

void BM_TimelineMomentsMonth(benchmark::State& state)
{
    const QDateTime end = lastCapture();
    const QDateTime start = end.addDays(-30);
    std::size_t moments = 0;
    timed(state, [&] { moments = std::size_t(database().timeline().timelineMoments(0, start, end, 30 * 86400.0 / 1200).size()); });
    state.counters["moments"] = double(moments);
}

// The bar's app runs over the same day (Rewind reads them beside the moments).
void BM_AppRunsDay(benchmark::State& state)
{
    const QDateTime start = lastDayStart();
    const QDateTime end = start.addDays(1);
    std::size_t runs = 0;
    timed(state, [&] { runs = std::size_t(database().timeline().appRuns(0, start, end, 600).size()); });
    state.counters["runs"] = double(runs);
}

// One seek of the playhead: the kept moment nearest to a time.
void BM_NearestTimelineEntry(benchmark::State& state)
{
    const QDateTime at = lastDayStart().addSecs(12 * 3600 + 1);
    bool found = false;
    timed(state, [&] { found = database().timeline().nearestTimelineEntry(at, 0).has_value(); });
    state.counters["found"] = found ? 1 : 0;
}

void BM_ActivitySlots(benchmark::State& state)
{
    const QDateTime start = lastDayStart();
    std::size_t slotCount = 0;
    timed(state,
          [&] { slotCount = std::size_t(database().timeline().activitySlots(start, start.addDays(1), start.addDays(1), 900).size()); });
    state.counters["slots"] = double(slotCount);
}

void BM_LifeTotals(benchmark::State& state)
{
    const QDateTime since = lastCapture().addDays(-30);
    LifeTotals totals;
    timed(state, [&] { totals = database().timeline().lifeTotals(since); });
    state.counters["tracked_days"] = totals.trackedDays;
}

void BM_PeriodOverviewDay(benchmark::State& state)
{
    const QDateTime start = lastDayStart();
    qsizetype characters = 0;
    timed(state, [&] { characters = database().timeline().periodOverview(start, start.addDays(1), 9000, QTimeZone::utc()).size(); });
    state.counters["characters"] = double(characters);
}

void BM_PeriodSampleDay(benchmark::State& state)
{
    const QDateTime day = lastDayStart().addSecs(12 * 3600);
    qsizetype characters = 0;
    timed(state, [&] { characters = database().timeline().periodSample(day, 9000, QTimeZone::utc()).size(); });
    state.counters["characters"] = double(characters);
}

void BM_ConsoleRender500(benchmark::State& state)
{
    database().statistics().runReadOnlyQuery(QStringLiteral("SELECT 1"), 1); // opens and keys the console's connection
    std::size_t rows = 0;
    timed(state, [&] {
        rows = database()
                   .statistics()
                   .runReadOnlyQuery(QStringLiteral("SELECT id, capturedAt, bundleID, appName, windowTitle, url, "
                                                    "source, text, frameTime FROM capture ORDER BY id DESC"),
                                     500)
                   .rows.size();
    });
    state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_TimelineMomentsDay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_TimelineMomentsWholeDay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_TimelineMomentsMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppRunsDay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_NearestTimelineEntry)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ActivitySlots)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LifeTotals)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PeriodOverviewDay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PeriodSampleDay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ConsoleRender500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    store(); // generate outside any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
