#pragma once

#include "Latency.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace tavrik::test {
class XvfbSession;
}

namespace tavrik::bench {

// What the Qt Quick frame benchmarks share: the software scene graph on a
// private Xvfb (offscreen without one), the main thread's CPU time, and one
// way of reporting frame times.

// Before the QGuiApplication: the software scene graph with frames requested
// at once, on a private display when Xvfb runs. `program` names the
// benchmark in the message printed when it renders offscreen.
std::unique_ptr<test::XvfbSession> startQuickDisplay(const char* program);

// CPU time of the calling thread, in milliseconds.
double threadCpuMs();

// frame_ms (mean), frame_p95_ms, cpu_ms (mean) and target_frame_ms, labelled with
// the platform the frames were drawn on.
void reportFrames(benchmark::State& state, const std::vector<double>& wallMs, const std::vector<double>& cpuMs, double targetMs);

} // namespace tavrik::bench
