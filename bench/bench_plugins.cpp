// Plugin programs:
// - spawn to exit of a trivial plugin ("#!/bin/sh" and exit), input written
//   and output read (target p95 <= 15 ms);
// - the approval digest of a folder of 2,000 files and 20 MB: hashed afresh
//   (target <= 100 ms) and from the per-file cache a view uses (<= 2 ms).
// Figures are printed, never asserted.
#include "support/Latency.h"

#include "agents/Plugins.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr int kFiles = 2000;
constexpr int kFileBytes = 10 * 1000; // 20 MB in all
constexpr int kFolders = 40;

void write(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

Plugin makePlugin(const QString& folder, const QByteArray& script)
{
    write(folder + QStringLiteral("/plugin.md"), "---\nname: Bench\nrun: main.sh\n---\n");
    write(folder + QStringLiteral("/main.sh"), script, true);
    return Plugins::load(folder);
}

void BM_TrivialPluginRun(benchmark::State& state)
{
    QTemporaryDir dir;
    const Plugin plugin = makePlugin(dir.filePath(QStringLiteral("trivial")), "#!/bin/sh\nexit 0\n");
    const QByteArray input =
        Plugins::input(QStringLiteral("Daily"), QStringLiteral("Schedule"), QStringLiteral("Title"), QString(2000, u'x'),
                       QDateTime::currentDateTimeUtc().addSecs(-3600), QDateTime::currentDateTimeUtc());
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Plugins::execute(plugin, input, std::nullopt));
        millis.push_back(millisSince(start));
    }
    reportP95Latency(state, millis, 15);
}
BENCHMARK(BM_TrivialPluginRun)->Iterations(200)->Unit(benchmark::kMillisecond);

const Plugin& largePlugin()
{
    static QTemporaryDir dir;
    static const Plugin plugin = [] {
        const QString folder = dir.filePath(QStringLiteral("large"));
        std::mt19937_64 rng(3);
        QByteArray bytes(kFileBytes, Qt::Uninitialized);
        for (int f = 0; f < kFiles - 2; ++f) {
            for (char& byte : bytes)
                byte = char(rng());
            write(folder + QStringLiteral("/lib%1/file%2.dat").arg(f % kFolders).arg(f), bytes);
        }
        return makePlugin(folder, "#!/bin/sh\nexit 0\n");
    }();
    return plugin;
}

void BM_DigestAfresh(benchmark::State& state)
{
    const Plugin& plugin = largePlugin();
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Plugins::digest(plugin));
        millis.push_back(millisSince(start));
    }
    reportLatency(state, millis, 100);
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_DigestAfresh)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_DigestCached(benchmark::State& state)
{
    const Plugin& plugin = largePlugin();
    if (Plugins::cachedDigest(plugin) != Plugins::digest(plugin))
        state.SkipWithError("the cached digest differs from a fresh one");
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Plugins::cachedDigest(plugin));
        millis.push_back(millisSince(start));
    }
    reportLatency(state, millis, 2);
}
BENCHMARK(BM_DigestCached)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
