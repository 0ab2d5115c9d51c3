// Search by meaning over 100,000 stored vectors of 768 dimensions (a store of
// 100,000 captures, all embedded, generated once and cached under
// TAVRIK_BENCH_DIR), the scoring kernel alone over a million vectors, and the
// memory the held vectors take.
//
// Targets: the first search on a fresh handle (which loads the vectors) within
// 600 ms; the first search after start, once the load that storage opening
// begins has finished, within 100 ms (the load's own time printed beside it);
// warm searches p95 within 30 ms; scoring 1,000,000 int8 vectors against one
// query on one core within 150 ms. Figures are printed, never asserted.
#include "StoreGenerator.h"

#include "database/CandidatePool.h"
#include "database/Database.h"
#include "database/EmbeddingStore.h"
#include "database/EmbeddingVector.h"
#include "database/VectorIndex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <chrono>
#include <random>
#include <thread>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kVectors = 100'000;
constexpr int kDimensions = 768;
constexpr std::int64_t kScoredVectors = 1'000'000;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const StoreGenerator::Store& store()
{
    static const StoreGenerator::Store s = StoreGenerator::prepare({kVectors, kVectors, kDimensions, 42});
    return s;
}

// A query near one stored vector, so the pool fills and hits are fetched.
std::vector<float> queryNear(std::int64_t index, std::uint64_t seed)
{
    StoreGenerator generator(seed);
    std::vector<float> query = generator.vector(index, kDimensions);
    const std::vector<float> noise = generator.vector(-std::int64_t(seed) - 1, kDimensions);
    for (std::size_t i = 0; i < query.size(); ++i)
        query[i] = 0.8f * query[i] + 0.6f * noise[i];
    return query;
}

void reportPercentiles(benchmark::State& state, std::vector<double>& ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = ms.back();
}

QList<SearchHit> search(Database& db, const std::vector<float>& query)
{
    return db.embeddings().semanticSearchCaptures(query, StoreGenerator::model(), {}, 20, 0.0f, 0.15f);
}

// Each iteration opens a fresh handle, whose first search loads every vector.
void BM_FirstSearch(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        Database db(store().path, StoreGenerator::key());
        const std::vector<float> query = queryNear(kVectors - 5, 1);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(search(db, query));
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
        bytes = db.vectorIndex().memoryBytes();
    }
    state.counters["vectors"] = double(kVectors);
    state.counters["held_MB"] = double(bytes) / 1e6;
    state.counters["held_bytes_per_vector"] = double(bytes) / double(kVectors);
    state.counters["target_real_time_ms"] = 600;
}

// As the application starts: storage opens and the vectors load off the main
// thread before anyone searches; then the first search.
void BM_FirstSearchAfterPreload(benchmark::State& state)
{
    constexpr double kTargetMs = 100;
    std::vector<double> ms;
    std::vector<double> loads;
    for (auto _ : state) {
        Database db(store().path, StoreGenerator::key());
        const std::vector<float> query = queryNear(kVectors - 5, 1);
        const auto loadStart = Clock::now();
        const std::function<void()> load = db.vectorIndex().preload(StoreGenerator::model());
        if (!load) {
            state.SkipWithError("nothing to load");
            return;
        }
        std::thread(load).join();
        loads.push_back(millisecondsSince(loadStart));
        const auto start = Clock::now();
        benchmark::DoNotOptimize(search(db, query));
        ms.push_back(millisecondsSince(start));
        state.SetIterationTime(ms.back() / 1000.0);
    }
    std::sort(loads.begin(), loads.end());
    state.counters["load_p50_ms"] = loads[loads.size() / 2];
    state.counters["load_max_ms"] = loads.back();
    reportPercentiles(state, ms);
    state.counters["target_ms"] = kTargetMs;
}

// Warm searches (arg 1), and the scan of the store without the index (arg 0).
void BM_Search(benchmark::State& state)
{
    Database db(store().path, StoreGenerator::key());
    db.vectorIndex().setEnabled(state.range(0) == 1);
    search(db, queryNear(1, 2)); // loads the index, warms the page cache
    std::vector<double> ms;
    std::uint64_t seed = 3;
    std::size_t hits = 0;
    for (auto _ : state) {
        const std::vector<float> query = queryNear(std::int64_t(seed * 7919 % kVectors) + 1, seed);
        ++seed;
        const auto start = Clock::now();
        hits += std::size_t(search(db, query).size());
        const double elapsed = millisecondsSince(start);
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
    }
    state.counters["hits_per_query"] = double(hits) / double(std::max<std::size_t>(ms.size(), 1));
    reportPercentiles(state, ms);
    if (state.range(0) == 1)
        state.counters["target_p95_ms"] = 30;
}

// The kernel alone on one core: a million vectors in memory, the best 120 kept.
void BM_ScoreMillion(benchmark::State& state)
{
    std::vector<std::int8_t> stored(std::size_t(kScoredVectors) * kDimensions);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(-127, 127);
    for (std::int8_t& b : stored)
        b = static_cast<std::int8_t>(byte(rng));
    const std::vector<float> query = queryNear(1, 4);
    for (auto _ : state) {
        CandidatePool pool(120);
        for (std::int64_t i = 0; i < kScoredVectors; ++i) {
            const QByteArrayView vector(reinterpret_cast<const char*>(stored.data() + std::size_t(i) * kDimensions), kDimensions);
            pool.offer(i, EmbeddingVector::similarity(query, vector, 0.001f));
        }
        benchmark::DoNotOptimize(pool.pairs().data());
    }
    state.counters["vectors"] = double(kScoredVectors);
    state.counters["ns_per_vector"] =
        benchmark::Counter(double(kScoredVectors), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["target_real_time_ms"] = 150;
}

} // namespace

BENCHMARK(BM_FirstSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstSearchAfterPreload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Search)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_Search)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScoreMillion)->Unit(benchmark::kMillisecond)->Iterations(5);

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
