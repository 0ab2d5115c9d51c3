#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tavrik::bench {

// The value below which `fraction` of `values` lie (1.0: the largest).
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

inline double millisSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// p50_ms, p95_ms and target_ms of one timed operation. A target_<figure>
// counter bounds <figure> from above and min_<figure> from below;
// scripts/bench-targets reads target_ms as the bound of p50_ms, with p95_ms
// held to twice it.
inline void reportLatency(benchmark::State& state, const std::vector<double>& millis, double targetMs)
{
    state.counters["p50_ms"] = percentile(millis, 0.50);
    state.counters["p95_ms"] = percentile(millis, 0.95);
    state.counters["target_ms"] = targetMs;
}

// The same for an operation whose target is on the 95th percentile itself.
inline void reportP95Latency(benchmark::State& state, const std::vector<double>& millis, double targetP95Ms)
{
    state.counters["p50_ms"] = percentile(millis, 0.50);
    state.counters["p95_ms"] = percentile(millis, 0.95);
    state.counters["target_p95_ms"] = targetP95Ms;
}

} // namespace tavrik::bench
