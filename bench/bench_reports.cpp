// The memory reports over thirty days of captures at one every two seconds
// (1,296,000 rows; TAVRIK_BENCH_CAPTURES for other sizes), generated once and
// cached under TAVRIK_BENCH_DIR: the time report of 30 and of 7 days, the
// focus report of 7 days, and the things of the newest 2,500 captures (read
// and extracted). Figures are printed (mean, p50, p95), never asserted.
// Targets: 1.5 s, 400 ms, 400 ms and 300 ms.
#include "StoreGenerator.h"

#include "database/Database.h"
#include "insights/FocusReport.h"
#include "insights/Things.h"
#include "insights/TimeReport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t kThirtyDaysOfCaptures = 30LL * 86400 / 2;

const StoreGenerator::Store& store()
{
    static const StoreGenerator::Store s = StoreGenerator::prepare({StoreGenerator::captureCount(kThirtyDaysOfCaptures), 0, 768, 42});
    return s;
}

Database& database()
{
    static Database db(store().path, StoreGenerator::key());
    return db;
}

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

void timeReport(benchmark::State& state, int days)
{
    const QDateTime to = StoreGenerator::after(store());
    const QDateTime from = to.addSecs(-qint64(days) * 86'400);
    const QTimeZone zone("Europe/Istanbul");
    std::size_t apps = 0;
    timed(state, [&] {
        apps = std::size_t(database().read([&](Connection& reader) { return TimeReport::build(reader, from, to, zone); }).apps.size());
    });
    state.counters["apps"] = double(apps);
    state.counters["target_ms"] = days == 30 ? 1500 : 400;
}

void BM_TimeReport30Days(benchmark::State& state)
{
    timeReport(state, 30);
}

void BM_TimeReport7Days(benchmark::State& state)
{
    timeReport(state, 7);
}

void BM_FocusReport7Days(benchmark::State& state)
{
    const QDateTime to = StoreGenerator::after(store());
    const QDateTime from = to.addSecs(-7 * 86'400);
    std::size_t stretches = 0;
    timed(state, [&] {
        stretches = std::size_t(database().read([&](Connection& reader) { return FocusReport::build(reader, from, to); }).stretches.size());
    });
    state.counters["stretches"] = double(stretches);
    state.counters["target_ms"] = 400;
}

// What the things card does: the newest 2,500 captures of a week, read and
// extracted.
void BM_Things2500(benchmark::State& state)
{
    const QDateTime to = StoreGenerator::after(store());
    const QDateTime from = to.addSecs(-7 * 86'400);
    std::size_t items = 0;
    timed(state, [&] {
        const QList<Things::Source> sources = database().read([&](Connection& reader) { return Things::sources(reader, from, to, 2500); });
        const Things things = Things::extract(sources);
        items = std::size_t(things.links.size() + things.files.size() + things.people.size() + things.emails.size());
    });
    state.counters["items"] = double(items);
    state.counters["target_ms"] = 300;
}

} // namespace

BENCHMARK(BM_TimeReport30Days)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TimeReport7Days)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FocusReport7Days)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Things2500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    store(); // generate outside any timing
    database(); // and open (and migrate) it outside too
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
