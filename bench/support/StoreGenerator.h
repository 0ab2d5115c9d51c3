#pragma once

#include "common/SecureBytes.h"
#include "database/Records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace tavrik {
class Database;
}

namespace tavrik::bench {

// Builds keyed stores of synthetic but realistic captures for benchmarks, and
// keeps them: a store is made once per (captures, embeddings, dimensions) under
// benchFolder() and reused by every later run, since filling a million rows
// through the full-text triggers takes minutes.
//
// Everything is deterministic from the seed: the same options give the same
// rows, the same texts and the same vectors, so figures compare across runs.
// Texts are drawn from a Zipf-distributed vocabulary (a few hundred to a few
// thousand characters each), spread over a dozen apps with their own window
// titles; captures are two seconds apart, so ids follow capture time.
class StoreGenerator {
public:
    struct Options {
        std::int64_t captures = 0;
        // The newest `embeddings` captures get a quantized vector.
        std::int64_t embeddings = 0;
        int dimensions = 768;
        std::uint64_t seed = 42;
    };

    struct Store {
        QString path;
        std::int64_t captures = 0;
        std::int64_t embeddings = 0;
        QString model;
        int dimensions = 0;
    };

    explicit StoreGenerator(std::uint64_t seed = 42);

    // The store for `options`, built on first use; a half-built store left by an
    // interrupted run is rebuilt. Rows a benchmark added beyond the generated ones
    // are removed, so a store stays as generated.
    static Store prepare(const Options& options);

    // The full-size store of the panel and answer benchmarks: a million
    // captures (TAVRIK_BENCH_CAPTURES for fewer), no vectors; prepared on
    // first use, then one open database shared by the process.
    static const Store& fullSize();
    static std::shared_ptr<Database> fullSizeDatabase();
    // The month-long store of the timeline and page benchmarks: thirty days
    // at one capture every two seconds (1,296,000 rows;
    // TAVRIK_BENCH_TIMELINE_CAPTURES for other sizes), prepared on first use.
    static const Store& monthLong();
    // Just after the newest capture of a generated store.
    static QDateTime after(const Store& store);

    // TAVRIK_BENCH_CAPTURES when it is a positive number (for quicker runs), else `fallback`.
    static std::int64_t captureCount(std::int64_t fallback);
    // TAVRIK_BENCH_DIR, else "tavrik-bench" in the system's temporary folder.
    static QString benchFolder();
    // Fixed, so cached stores open in every run. Not a secret: bench data only.
    static SecureBytes key();
    static QString model() { return QStringLiteral("builtin:bench-embed/v1"); }

    // The capture at position `index` of a generated store (0 = oldest).
    CaptureRecord capture(std::int64_t index);
    // A unit vector quantized as stored; nearby seeds give unrelated vectors.
    std::vector<float> vector(std::int64_t index, int dimensions);
    // Typed queries as a user would type them: one or two mid-frequency words,
    // the last often cut short.
    QStringList typedQueries(int count);
    QStringList bundleIDs() const;

private:
    QString word();
    QString text(int characters);

    std::mt19937_64 m_rng;
};

} // namespace tavrik::bench
