// The built-in speech engine's cost:
//
//   load:       opening the tiny random model (about 3.5 MB) from a warm file,
//               and the resident memory before loading, while loaded and after
//               the unload (what an idle process keeps)
//   rtf_tiny:   real-time factor of 10 s of audio with the tiny model: the
//               plumbing and whisper's fixed cost (mel, a 30 s encoder window)
//   rtf_model:  the same with the model file TAVRIK_TEST_WHISPER_MODEL names,
//               for a real figure; skipped without it
//
// Threads as the engine picks them from the processors this process may use.
#include "speech/WhisperEngine.h"

#include "ProcessFigures.h"
#include "TinyWhisperModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

using namespace tavrik;

namespace {

constexpr int kRate = 16000;

const QString& tinyModel()
{
    static QTemporaryDir* const dir = new QTemporaryDir;
    static const QString path = [] {
        const QString file = dir->filePath(QStringLiteral("tiny.bin"));
        return test::TinyWhisperModel::writeTo(file) ? file : QString();
    }();
    return path;
}

std::unique_ptr<WhisperEngine> makeEngine(const QString& model)
{
    static ManualClock clock; // no idle unload while measuring
    return std::make_unique<WhisperEngine>(WhisperEngine::Options{
        .clock = &clock,
        .modelPath = [model] { return std::optional<QString>(model); },
        .lowMemory = false,
        .activeProcessors = WhisperEngine::activeProcessors(),
    });
}

// Ten seconds of a quiet voice-band tone over faint noise.
std::vector<float> tenSeconds()
{
    std::vector<float> samples(10 * kRate);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float hiss = (static_cast<float>(noise >> 8) / float(1u << 24) - 0.5f) * 0.01f;
        samples[i] = 0.1f * std::sin(2.0f * 3.14159265f * 220.0f * float(i) / kRate) + hiss;
    }
    return samples;
}

void BM_Load(benchmark::State& state)
{
    if (tinyModel().isEmpty()) {
        state.SkipWithError("the tiny model could not be written");
        return;
    }
    auto engine = makeEngine(tinyModel());
    const double before = bench::residentMB();
    double loaded = 0;
    for (auto _ : state) {
        // No samples: the engine loads the model and returns.
        engine->detectLanguage({});
        state.PauseTiming();
        loaded = bench::residentMB();
        engine->unloadNow();
        state.ResumeTiming();
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_loaded_MB"] = loaded;
    state.counters["rss_after_unload_MB"] = bench::residentMB();
}

void realTimeFactor(benchmark::State& state, const QString& model)
{
    auto engine = makeEngine(model);
    const std::vector<float> audio = tenSeconds();
    if (!engine->transcribe(audio, false, QStringLiteral("en"))) { // loads the model
        state.SkipWithError("the model did not transcribe");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = engine->transcribe(audio, false, QStringLiteral("en"));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rtf"] = seconds / (10.0 * double(state.iterations()));
    state.counters["threads"] = WhisperEngine::threadCount(WhisperEngine::activeProcessors());
}

void BM_RealTimeFactorTiny(benchmark::State& state)
{
    if (tinyModel().isEmpty()) {
        state.SkipWithError("the tiny model could not be written");
        return;
    }
    realTimeFactor(state, tinyModel());
}

void BM_RealTimeFactorModel(benchmark::State& state)
{
    const QString model = qEnvironmentVariable("TAVRIK_TEST_WHISPER_MODEL");
    if (model.isEmpty() || !QFile::exists(model)) {
        state.SkipWithError("TAVRIK_TEST_WHISPER_MODEL does not name a model file");
        return;
    }
    realTimeFactor(state, model);
}

} // namespace

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RealTimeFactorTiny)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RealTimeFactorModel)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
