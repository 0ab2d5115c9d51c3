#include "QuickBench.h"

#include "support/XvfbSession.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include <time.h>

namespace tavrik::bench {

std::unique_ptr<test::XvfbSession> startQuickDisplay(const char* program)
{
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    test::XvfbSession::Options options;
    options.windowManager = false;
    std::unique_ptr<test::XvfbSession> display = test::XvfbSession::start(options);
    if (display->isRunning()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        std::fprintf(stderr, "%s: %s; rendering offscreen\n", program, qUtf8Printable(display->skipReason()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return display;
}

double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void reportFrames(benchmark::State& state, const std::vector<double>& wallMs, const std::vector<double>& cpuMs, double targetMs)
{
    const auto mean = [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    };
    state.counters["frame_ms"] = mean(wallMs);
    state.counters["frame_p95_ms"] = percentile(wallMs, 0.95);
    state.counters["cpu_ms"] = mean(cpuMs);
    state.counters["target_frame_ms"] = targetMs;
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

} // namespace tavrik::bench
