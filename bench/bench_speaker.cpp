// Speaker embedding cost per second of audio (16 kHz mono): log-mel frames,
// the pitch search and the 68-value embedding of one utterance. Target: at
// most 2 ms per second of audio.
#include "speech/speakers/SpeakerEmbedder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

std::vector<float> speechLike(double seconds)
{
    std::vector<float> samples(std::size_t(seconds * 16000));
    std::uint32_t state = 1;
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 16000;
        phase += 2 * std::numbers::pi * 140 * (1 + 0.05 * std::sin(2 * std::numbers::pi * 2 * t)) / 16000;
        double value = 0;
        for (int h = 1; h <= 10; ++h)
            value += std::sin(h * phase) / h;
        state = state * 1664525u + 1013904223u;
        value += 0.1 * (double(state >> 8) / double(1 << 24) - 0.5);
        samples[i] = float(0.2 * value * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t)));
    }
    return samples;
}

void embedUtterance(benchmark::State& state)
{
    const double seconds = double(state.range(0));
    const std::vector<float> samples = speechLike(seconds);
    const tavrik::SpeakerEmbedder embedder;
    for (auto _ : state)
        benchmark::DoNotOptimize(embedder.embed(samples));
    // Wall time per second of audio, in milliseconds.
    state.counters["ms_per_audio_second"] =
        benchmark::Counter(seconds / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["target_ms_per_audio_second"] = 2;
}
BENCHMARK(embedUtterance)->Arg(1)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
