// Screen capture on X11 at 1920x1080 and 2560x1600, each on a private Xvfb:
//
//   grab         one MIT-SHM grab of the whole screen (wall time: the X server
//                does the copy)
//   fingerprint  the 48 x 30 luminance fingerprint of one frame, which reads
//                1,440 pixels; target at most 2 ms at 2560x1600
//   luminance    for comparison: one pass over every pixel summing luminance
//                per cell, what a whole-frame average would cost
//   tick/static  one capture interval of an unchanged screen: damage reports
//                nothing, no grab, an idle sample (process CPU)
//   tick/changed one capture interval after a window changed: window tree and
//                blackout, grab, copy (or scale), change detection (process CPU;
//                the third figure is the delivered width)
//   window list  eight windows under openbox: what processing a frame asked
//                the window manager for (/0: the windows twice, the active
//                window, the display twice) against the one list a kept frame
//                now carries (/1), read the same way by processing
//
// "core_at_1fps_%" is the share of one core (process CPU, every thread) that
// one tick a second costs.
#include "capture/CaptureMetrics.h"
#include "capture/FrameFingerprint.h"
#include "capture/FramePipeline.h"
#include "capture/FrameReceiver.h"
#include "common/Clock.h"
#include "platform/identity/AppIdentity.h"
#include "platform/x11/ScreenSourceX11.h"
#include "platform/x11/WindowListX11.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include <time.h>

using namespace tavrik;
using namespace std::chrono_literals;

namespace {

struct Desktop {
    std::unique_ptr<test::XvfbSession> session;
    std::unique_ptr<test::TestWindow> window;
};

// One Xvfb per screen size, started on first use and kept for the run.
std::map<std::pair<int, int>, Desktop>* desktops = nullptr;

Desktop* desktop(benchmark::State& state, int width, int height)
{
    Desktop& d = (*desktops)[{width, height}];
    if (!d.session) {
        test::XvfbSession::Options options;
        options.width = width;
        options.height = height;
        options.windowManager = false;
        d.session = test::XvfbSession::start(options);
        if (d.session->isRunning()) {
            test::TestWindow::Options w;
            w.geometry = QRect(100, 100, 800, 600);
            d.window = test::TestWindow::open(w);
        }
    }
    if (!d.session->isRunning()) {
        state.SkipWithError(d.session->skipReason().toStdString().c_str());
        return nullptr;
    }
    if (!d.window) {
        state.SkipWithError("the test window did not open");
        return nullptr;
    }
    return &d;
}

std::shared_ptr<PixelBuffer> noise(int width, int height)
{
    auto b = std::make_shared<PixelBuffer>(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(b->row(y));
        for (int x = 0; x < width; ++x)
            row[x] = random();
    }
    return b;
}

void BM_Grab(benchmark::State& state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    Desktop* d = desktop(state, w, h);
    if (!d)
        return;
    auto grabber = X11ScreenGrabber::open(d->session->display(), QRect(0, 0, w, h));
    for (auto _ : state)
        benchmark::DoNotOptimize(grabber->grab());
    state.counters["shm"] = grabber->usesSharedMemory() ? 1 : 0;
    state.counters["MB_per_s"] = benchmark::Counter(double(w) * h * 4 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Fingerprint(benchmark::State& state)
{
    const auto buffer = noise(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameFingerprint::make(*buffer));
    if (state.range(0) == 2560)
        state.counters["target_real_time_ms"] = 2;
}

// Luminance summed per fingerprint cell over every pixel, row by row.
void BM_LuminanceFullPass(benchmark::State& state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const auto buffer = noise(w, h);
    std::vector<int> cellOfColumn(w);
    for (int x = 0; x < w; ++x)
        cellOfColumn[x] = x * FrameFingerprint::kColumns / w;
    for (auto _ : state) {
        std::uint32_t sums[FrameFingerprint::kCells] = {};
        for (int y = 0; y < h; ++y) {
            std::uint32_t* cells = sums + (y * FrameFingerprint::kRows / h) * FrameFingerprint::kColumns;
            const std::uint8_t* p = buffer->row(y);
            for (int x = 0; x < w; ++x, p += 4)
                cells[cellOfColumn[x]] += (77u * p[2] + 151u * p[1] + 28u * p[0]) >> 8;
        }
        benchmark::DoNotOptimize(sums);
    }
}

// A stream with the real receiver (decision, fingerprint) and a pipeline
// without a processor.
struct Capture {
    ManualClock clock;
    CaptureMetrics metrics{clock};
    FramePipeline pipeline{metrics};
    FrameReceiver receiver{metrics, pipeline, 0, QRectF(), clock};
    ScreenSourceX11 source;
    std::unique_ptr<ScreenStream> stream;

    Capture(const QString& display, QSize size)
        : source(clock, std::make_shared<const AppIdentity>(), display)
    {
        StreamConfiguration configuration;
        configuration.width = size.width();
        configuration.height = size.height();
        configuration.minimumFrameInterval = 1s;
        stream = source.createStream(ContentFilter{source.displays().front().id, {QStringLiteral("1password")}}, configuration, receiver);
        stream->start();
        for (int i = 0; i < 5; ++i)
            tick();
    }
    void tick()
    {
        clock.advance(1s);
        receiver.sampleQueue().waitUntilIdle();
        pipeline.processingQueue().waitUntilIdle();
    }
};

double processCPUSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One tick, adding the process CPU it took (all threads) to `cpu`.
void timedTick(Capture& capture, double& cpu)
{
    const double start = processCPUSeconds();
    capture.tick();
    cpu += processCPUSeconds() - start;
}

// Percent of one core for one tick a second.
void reportShareOfCore(benchmark::State& state, double cpu)
{
    state.counters["core_at_1fps_%"] = cpu / double(state.iterations()) * 100.0;
}

void BM_TickStatic(benchmark::State& state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    Desktop* d = desktop(state, w, h);
    if (!d)
        return;
    Capture capture(d->session->display(), QSize(w, h));
    const auto before = capture.metrics.counters();
    double cpu = 0;
    for (auto _ : state)
        timedTick(capture, cpu);
    const auto after = capture.metrics.counters();
    reportShareOfCore(state, cpu);
    state.counters["idle_samples"] = double(after.droppedIdle - before.droppedIdle) / double(state.iterations());
}

void BM_TickChanged(benchmark::State& state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const int outWidth = int(state.range(2));
    Desktop* d = desktop(state, w, h);
    if (!d)
        return;
    Capture capture(d->session->display(), QSize(outWidth, h * outWidth / w));
    const auto before = capture.metrics.counters();
    int n = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d->window->fill(++n % 2 ? QColor(20, 120, 220) : QColor(220, 120, 20));
        state.ResumeTiming();
        timedTick(capture, cpu);
    }
    const auto after = capture.metrics.counters();
    reportShareOfCore(state, cpu);
    state.counters["kept"] = double(after.kept - before.kept) / double(state.iterations());
    state.counters["detect_ms"] = double(after.detectNanos - before.detectNanos) / 1e6 / double(state.iterations());
}

// Eight windows under a window manager, started on first use.
struct ManagedDesktop {
    std::unique_ptr<test::XvfbSession> session;
    std::vector<std::unique_ptr<test::TestWindow>> windows;
};
ManagedDesktop* managed = nullptr;

void BM_WindowList(benchmark::State& state)
{
    if (!managed) {
        managed = new ManagedDesktop;
        managed->session = test::XvfbSession::start();
        for (int i = 0; managed->session->isRunning() && i < 8; ++i) {
            test::TestWindow::Options w;
            w.title = QStringLiteral("Window %1").arg(i);
            w.geometry = QRect(60 + i * 90, 60 + i * 70, 700, 500);
            if (auto window = test::TestWindow::open(w))
                managed->windows.push_back(std::move(window));
        }
    }
    if (!managed->session->isRunning() || managed->windows.size() < 8) {
        state.SkipWithError("the desktop or its windows did not start");
        return;
    }
    WindowListX11 list(std::make_shared<const AppIdentity>(), managed->session->display());
    const bool carried = state.range(0) == 1;
    std::size_t listed = 0;
    for (auto _ : state) {
        if (carried) {
            listed = list.snapshot()->windows.size();
        } else {
            listed = list.windows().size();
            benchmark::DoNotOptimize(list.windows());
            benchmark::DoNotOptimize(list.activeWindow());
            benchmark::DoNotOptimize(list.mainDisplayFrame());
            benchmark::DoNotOptimize(list.mainDisplayFrame());
        }
    }
    state.counters["windows"] = double(listed);
}

} // namespace

BENCHMARK(BM_WindowList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Grab)->Args({1920, 1080})->Args({2560, 1600})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fingerprint)->Args({1920, 1080})->Args({2560, 1600})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuminanceFullPass)->Args({1920, 1080})->Args({2560, 1600})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickStatic)->Args({1920, 1080})->Args({2560, 1600})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TickChanged)
    ->Args({1920, 1080, 1920})
    ->Args({2560, 1600, 2560})
    ->Args({2560, 1600, 1920})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::map<std::pair<int, int>, Desktop> all;
    desktops = &all;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    all.clear();
    return 0;
}
