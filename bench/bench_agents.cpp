// What an agent run costs before the model: the run context of a daily agent,
// a watched word (30 days) and an opened app on the million-capture store
// (TAVRIK_BENCH_CAPTURES for fewer), and an hourly event over 200 agents of
// which none is due. Targets: 400, 300, 150 and 10 ms. Figures are printed
// beside their targets, never asserted.
#include "StoreGenerator.h"

#include "agents/WorkflowRunner.h"
#include "common/Clock.h"
#include "database/Database.h"
#include "database/WorkflowStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

QDateTime storeNow()
{
    return StoreGenerator::after(StoreGenerator::fullSize());
}

WorkflowRunner::Services services(const Clock& clock)
{
    WorkflowRunner::Services made;
    made.clock = &clock;
    made.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    made.timeZone = QTimeZone::utc();
    return made;
}

// Times `read` per iteration; p50 and p95 with the target beside them.
template <class Read>
void timed(benchmark::State& state, double targetMs, Read&& read)
{
    benchmark::DoNotOptimize(read()); // opens the store and warms its pages
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["target_ms"] = targetMs;
}

void contextBenchmark(benchmark::State& state, WorkflowRecord agent, const AgentEvent& event, double targetMs)
{
    const ManualClock clock(storeNow());
    const WorkflowRunner runner(StoreGenerator::fullSizeDatabase(), services(clock));
    agent.id = 1;
    agent.prompt = QStringLiteral("What did I work on?");
    qsizetype logSize = 0;
    timed(state, targetMs, [&] {
        const AgentRunContext context = runner.runContext(agent, event, clock.now());
        logSize = context.log.size();
        return logSize;
    });
    state.counters["log_chars"] = double(logSize);
    state.counters["captures"] = double(StoreGenerator::fullSize().captures);
}

void BM_RunContextDailyAgent(benchmark::State& state)
{
    contextBenchmark(state, WorkflowRecord{}, AgentEvent::schedule(), 400);
}
BENCHMARK(BM_RunContextDailyAgent)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_RunContextWatchedWord(benchmark::State& state)
{
    WorkflowRecord agent;
    agent.trigger = QStringLiteral("watched");
    StoreGenerator generator(5);
    contextBenchmark(state, agent, AgentEvent::watched(generator.typedQueries(1).front().section(u' ', 0, 0)), 300);
}
BENCHMARK(BM_RunContextWatchedWord)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_RunContextOpenedApp(benchmark::State& state)
{
    WorkflowRecord agent;
    agent.trigger = QStringLiteral("app_opened");
    const QString app = StoreGenerator().bundleIDs().front();
    contextBenchmark(state, agent, AgentEvent::appOpened(app, app), 150);
}
BENCHMARK(BM_RunContextOpenedApp)->Iterations(10)->Unit(benchmark::kMillisecond);

// 200 daily agents that all ran an hour ago: the event reads them and runs none.
void BM_ScheduleEventNoneDue(benchmark::State& state)
{
    QTemporaryDir folder;
    const auto database = std::make_shared<Database>(folder.filePath(QStringLiteral("agents.sqlite")), StoreGenerator::key());
    const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(15, 0), QTimeZone::utc());
    for (int i = 0; i < 200; ++i) {
        WorkflowRecord agent;
        agent.name = QStringLiteral("Agent %1").arg(i);
        agent.prompt = QStringLiteral("Summarise.");
        agent.createdAt = now.addDays(-30).addSecs(i);
        agent.lastRunAt = now.addSecs(-3600);
        database->workflows().saveWorkflow(agent);
    }
    const ManualClock clock(now);
    WorkflowRunner runner(database, services(clock));
    timed(state, 10, [&] {
        runner.handle(AgentEvent::schedule(), now);
        return 0;
    });
    state.counters["agents"] = 200;
}
BENCHMARK(BM_ScheduleEventNoneDue)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
