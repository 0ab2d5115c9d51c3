// The memory reports' costs: project context over thirty days of captures at
// one every two seconds (1,296,000 rows; TAVRIK_BENCH_CAPTURES for fewer,
// which reuses a cached store of that size), a watch list of 50 words over
// 10 KB of screen text, and the error memory's examination of one stored
// 10 KB terminal moment, and what the project context's index adds to the
// store. Figures are printed beside their targets, never asserted.
#include "StoreGenerator.h"

#include "common/Clock.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/Transaction.h"
#include "insights/ErrorMemory.h"
#include "insights/ProjectContext.h"
#include "insights/WatchList.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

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

// 10 KB of generated screen text, as one stored moment would hold.
QString screenText(std::int64_t from)
{
    StoreGenerator generator(11);
    QString text;
    for (std::int64_t i = from; text.size() < 10 * 1024; ++i)
        text += generator.capture(i).text + QLatin1Char('\n');
    return text.left(10 * 1024);
}

// Target: 1.5 s.
void BM_ProjectContext30Days(benchmark::State& state)
{
    const QDateTime now = StoreGenerator::after(store());
    ProjectContext context;
    for (auto _ : state)
        context = ProjectContext::build(QStringLiteral("/home/user/src/Terminal"), 30, now, database());
    state.counters["captures"] = double(store().captures);
    state.counters["minutes"] = context.minutes;
    state.counters["pages"] = double(context.pages.size());
    state.counters["target_real_time_ms"] = 1500;
}
BENCHMARK(BM_ProjectContext30Days)->Iterations(3)->Unit(benchmark::kMillisecond);

// What the report's index adds to the store: the pages it holds, found by
// dropping it inside a transaction that is rolled back.
void BM_ProjectContextIndexSize(benchmark::State& state)
{
    double indexBytes = 0;
    double storeBytes = 0;
    for (auto _ : state) {
        database().writeOutsideTransaction([&](Connection& writer) {
            const auto used = [&] {
                return double(*writer.queryValue<std::int64_t>("SELECT CAST((SELECT page_count FROM pragma_page_count) AS INTEGER) - "
                                                               "CAST((SELECT freelist_count FROM pragma_freelist_count) AS INTEGER)")
                              * *writer.queryValue<std::int64_t>("SELECT CAST(page_size AS INTEGER) FROM pragma_page_size"));
            };
            Transaction transaction(writer);
            storeBytes = used();
            writer.executeScript("DROP INDEX capture_context_on_capturedAt");
            indexBytes = storeBytes - used();
            transaction.rollback();
        });
    }
    state.counters["index_MB"] = indexBytes / 1e6;
    state.counters["store_MB"] = storeBytes / 1e6;
    state.counters["growth_pct"] = storeBytes > indexBytes ? 100.0 * indexBytes / (storeBytes - indexBytes) : 0;
    state.counters["bytes_per_capture"] = indexBytes / double(store().captures);
}
BENCHMARK(BM_ProjectContextIndexSize)->Iterations(1)->Unit(benchmark::kMillisecond);

// The report's read alone, in stretches on several readers as the report
// reads (Arg) or on one (1): where its time goes.
void BM_ProjectContextRead30Days(benchmark::State& state)
{
    const QDateTime now = StoreGenerator::after(store());
    const QDateTime since = now.addDays(-30);
    std::size_t moments = 0;
    qsizetype titles = 0;
    std::size_t addresses = 0;
    for (auto _ : state) {
        const ProjectContext::Timeline timeline = ProjectContext::moments(database(), since, now, int(state.range(0)));
        moments = timeline.size();
        titles = timeline.titles.size();
        addresses = timeline.urlEnds.size();
    }
    state.counters["moments"] = double(moments);
    state.counters["titles"] = double(titles);
    state.counters["addresses"] = double(addresses);
}
BENCHMARK(BM_ProjectContextRead30Days)->Arg(ProjectContext::kReadParts)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_WatchList50WordsOver10KB(benchmark::State& state)
{
    WatchList list;
    QStringList words;
    for (int i = 0; i < 49; ++i)
        words << QStringLiteral("Zq%1watch").arg(i); // never on screen: every word searched to the end
    const QString text = screenText(0);
    // One that is there, so the report path runs too (quiet after the first).
    words << text.section(u' ', 3, 3);
    list.setTerms(words);
    int hits = 0;
    list.setOnHit([&](const WatchList::Hit&) { ++hits; });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        list.scan(text, QStringLiteral("Firefox"), now);
    state.counters["hits"] = hits;
}
BENCHMARK(BM_WatchList50WordsOver10KB)->Unit(benchmark::kMicrosecond);

void BM_ErrorMemoryPer10KBMoment(benchmark::State& state)
{
    QTemporaryDir folder;
    auto db = std::make_shared<Database>(folder.filePath(QStringLiteral("tavrik.sqlite")), StoreGenerator::key());
    ManualClock clock;
    ErrorMemory memory(db, {}, clock);
    CaptureRecord record;
    record.capturedAt = clock.now();
    record.bundleID = QStringLiteral("kitty");
    record.appName = QStringLiteral("kitty");
    record.windowTitle = QStringLiteral("~/src/app");
    // A build log: ordinary lines with three errors and a success among them.
    QString text = screenText(100);
    text.insert(2000, QStringLiteral("\nsrc/main.cpp:12:5: error: 'x' was not declared in this scope\n"));
    text.insert(5000, QStringLiteral("\nTypeError: Cannot read properties of undefined (reading 'map') at 0x7f3a\n"));
    text.insert(8000, QStringLiteral("\nnpm ERR! code ELIFECYCLE\nwebpack compiled in 412 ms\n"));
    record.text = text;
    const std::int64_t id = db->captures().insertCapture({record}).first();
    for (auto _ : state) {
        memory.observe({id});
        memory.waitUntilIdle();
    }
    state.counters["errorLines"] = double(ErrorMemory::errorLines(text).size());
}
BENCHMARK(BM_ErrorMemoryPer10KBMoment)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
