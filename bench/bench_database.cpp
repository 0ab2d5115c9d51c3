// The encrypted store at full size: a million captures (TAVRIK_BENCH_CAPTURES for
// quicker runs) with vectors for the newest hundred thousand, generated once and
// cached under TAVRIK_BENCH_DIR.
//
// Targets: 50-row batch inserts through the full-text triggers at 20,000 rows/s or
// more; typed capture search p95 at most 50 ms; a similarity scan over 100,000
// int8 vectors of 768 dimensions within 150 ms; opening the store with all six
// connections within 1 s. Figures are printed, never asserted.
#include "StoreGenerator.h"

#include "database/CaptureStore.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/EmbeddingStore.h"
#include "database/EmbeddingVector.h"
#include "database/VectorIndex.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <latch>
#include <memory>
#include <thread>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kDefaultCaptures = 1'000'000;
constexpr std::int64_t kEmbeddings = 100'000;
constexpr int kDimensions = 768;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const StoreGenerator::Store& store()
{
    static const StoreGenerator::Store s = [] {
        const std::int64_t captures = StoreGenerator::captureCount(kDefaultCaptures);
        return StoreGenerator::prepare({captures, std::min(kEmbeddings, captures), kDimensions, 42});
    }();
    return s;
}

Database& database()
{
    static Database db(store().path, StoreGenerator::key());
    return db;
}

// p50 and p95 of per-call times, as counters beside the mean that the library prints.
void reportPercentiles(benchmark::State& state, std::vector<double>& ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = ms.back();
    state.counters["captures"] = double(store().captures);
}

void BM_InsertBatch50(benchmark::State& state)
{
    Database& db = database();
    StoreGenerator generator(7);
    std::int64_t next = store().captures + 1'000'000; // records unlike the stored ones
    std::int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<CaptureRecord> batch;
        for (int i = 0; i < 50; ++i) {
            CaptureRecord record = generator.capture(next++);
            record.capturedAt = record.capturedAt.addYears(1);
            batch.append(record);
        }
        state.ResumeTiming();
        db.captures().insertCapture(batch);
        rows += batch.size();
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["min_rows_per_s"] = 20000;
    // Leave the cached store as generated.
    db.write([](Connection& w) { w.execute("DELETE FROM capture WHERE id > ?", store().captures); });
}

void BM_TypedSearch(benchmark::State& state)
{
    Database& db = database();
    StoreGenerator generator;
    const QStringList queries = generator.typedQueries(400);
    SearchFilter filter;
    if (state.range(0) == 1)
        filter.bundleID = QStringLiteral("org.mozilla.firefox");
    std::vector<double> ms;
    qsizetype next = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const QList<SearchHit> result = db.captures().searchCaptures(queries[next++ % queries.size()], filter, 20);
        const double elapsed = millisecondsSince(start);
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
        hits += std::size_t(result.size());
    }
    state.counters["hits_per_query"] = double(hits) / double(std::max<std::size_t>(ms.size(), 1));
    reportPercentiles(state, ms);
    state.counters["target_p95_ms"] = 50;
}

void BM_RecentSearch(benchmark::State& state)
{
    Database& db = database();
    SearchFilter filter;
    if (state.range(0) == 1)
        filter.bundleID = QStringLiteral("org.gnome.Evince");
    if (state.range(0) == 2)
        filter.titleTerms = {QStringLiteral("report")};
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(db.captures().recentCaptures(filter, 50));
        const double elapsed = millisecondsSince(start);
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
    }
    reportPercentiles(state, ms);
}

void BM_SemanticScan(benchmark::State& state)
{
    Database& db = database();
    // The scan itself; searches over the vectors held in memory are in bench_models_vectors.
    db.vectorIndex().setEnabled(false);
    StoreGenerator generator;
    // A query near one stored vector, so the pool fills and hits are fetched.
    std::vector<float> query = generator.vector(store().captures - 5, kDimensions);
    const std::vector<float> noise = generator.vector(-1, kDimensions);
    for (std::size_t i = 0; i < query.size(); ++i)
        query[i] = 0.8f * query[i] + 0.6f * noise[i];
    std::vector<double> ms;
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        hits = std::size_t(db.embeddings().semanticSearchCaptures(query, StoreGenerator::model(), {}, 20, 0.0f, 0.15f).size());
        const double elapsed = millisecondsSince(start);
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
    }
    state.counters["vectors"] = double(store().embeddings);
    state.counters["hits"] = double(hits);
    reportPercentiles(state, ms);
    state.counters["target_real_time_ms"] = 150;
}

// Only the arithmetic of the scan, on vectors in memory: what the store adds on top
// (reading and decrypting pages, the join) is the rest of BM_SemanticScan.
void BM_SimilarityArithmetic(benchmark::State& state)
{
    StoreGenerator generator;
    const std::int64_t count = store().embeddings;
    std::vector<QByteArray> stored;
    stored.reserve(std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i)
        stored.push_back(EmbeddingVector::quantize(generator.vector(i, kDimensions)).bytes);
    const std::vector<float> query = generator.vector(-1, kDimensions);
    for (auto _ : state) {
        float best = -1;
        for (const QByteArray& v : stored)
            best = std::max(best, EmbeddingVector::similarity(query, v, 0.01f));
        benchmark::DoNotOptimize(best);
    }
    state.counters["vectors"] = double(count);
}

// SQLCipher's default key derivation, alone: PBKDF2-HMAC-SHA512, 256,000 rounds.
double kdfMilliseconds()
{
    const SecureBytes key = StoreGenerator::key();
    unsigned char salt[16] = {};
    unsigned char out[32];
    const auto start = Clock::now();
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(key.data()), int(key.size()), salt, sizeof salt, 256000, EVP_sha512(), sizeof out, out);
    return millisecondsSince(start);
}

void BM_OpenStore(benchmark::State& state)
{
    const QString path = store().path;
    for (auto _ : state) {
        // One connection on its own: opening, then the first read, which derives the key.
        auto start = Clock::now();
        {
            const SecureBytes key = StoreGenerator::key();
            Connection single(path, Connection::Options{&key});
            single.queryValue<std::int64_t>("SELECT count(*) FROM sqlite_master");
        }
        const double oneConnection = millisecondsSince(start);
        state.counters["one_connection_ms"] = oneConnection;

        // The application's open: writer, key check on one reader, migrations.
        const auto openStart = Clock::now();
        Database db(path, StoreGenerator::key());
        state.counters["construct_ms"] = millisecondsSince(openStart);

        // The readers open lazily; five reads held at once open all of them.
        start = Clock::now();
        std::latch allHeld(ConnectionPool::kMaxReaders);
        std::vector<std::thread> threads;
        for (int i = 0; i < ConnectionPool::kMaxReaders; ++i) {
            threads.emplace_back([&] {
                db.read([&](Connection& reader) {
                    reader.queryValue<std::int64_t>("SELECT count(*) FROM sqlite_master");
                    allHeld.arrive_and_wait();
                });
            });
        }
        for (std::thread& t : threads)
            t.join();
        state.counters["open_readers_ms"] = millisecondsSince(start);
        const double open = millisecondsSince(openStart);
        state.counters["open_all_six_ms"] = open;
        state.counters["target_open_all_six_ms"] = 1000;
        state.counters["connections"] = double(1 + db.pool().openReaderCount());
        state.SetIterationTime(open / 1000.0);
    }
    state.counters["kdf_ms"] = kdfMilliseconds();
}

} // namespace

BENCHMARK(BM_OpenStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertBatch50)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
BENCHMARK(BM_TypedSearch)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_RecentSearch)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_SemanticScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SimilarityArithmetic)->Unit(benchmark::kMillisecond);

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
