// Rewind's timeline bar with 1,200 moments over a 12-hour view, software
// scene graph on a private Xvfb (offscreen when Xvfb is missing):
//
//   bar/paint   the bar's one drawing pass into its image: bands built from
//               the moments, ticks, marks and the playhead; target at most 8 ms
//   bar/frame   wall and main-thread CPU time from moving the playhead to the
//               frame on screen (paint, upload, render, flush)
#include "QuickBench.h"
#include "support/XvfbSession.h"
#include "ui/design/DesignSystem.h"
#include "ui/rewind/items/TimelineBar.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <time.h>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)

using namespace tavrik;
using namespace tavrik::rewind;
using namespace tavrik::bench;

namespace {

constexpr int kMoments = 1200;
constexpr double kSpan = 12 * 3600;
constexpr double kWidth = 1200;
constexpr double kFrameTargetMs = 8;

// A working day of moments, one every 36 s, eight apps taking turns.
void fill(TimelineBar& bar, double start)
{
    static const char* const apps[] = {"org.mozilla.firefox", "org.gnome.Terminal", "org.gnome.Nautilus", "thunderbird",
                                       "org.gnome.TextEditor", "code", "slack", "org.gnome.Calendar"};
    std::vector<BarMoment> moments;
    moments.reserve(kMoments);
    for (int i = 0; i < kMoments; ++i)
        moments.push_back({start + i * 36.0, QString::fromLatin1(apps[(i / 7 + i % 3) % 8])});
    bar.setHasRange(true);
    bar.setViewStart(QDateTime::fromSecsSinceEpoch(qint64(start)));
    bar.setSpan(kSpan);
    bar.setBucketSeconds(bucketSecondsFor(kSpan, kWidth));
    bar.setMoments(std::move(moments));
    bar.setPlayhead(QDateTime::fromSecsSinceEpoch(qint64(start + kSpan / 2)));
    bar.setSelectionStart(QDateTime::fromSecsSinceEpoch(qint64(start + 3600)));
    bar.setSelectionEnd(QDateTime::fromSecsSinceEpoch(qint64(start + 7200)));
}

void BM_BarPaint(benchmark::State& state)
{
    const double start = double(QDateTime(QDate(2024, 5, 10), QTime(7, 0)).toSecsSinceEpoch());
    TimelineBar bar;
    bar.setSize(QSizeF(kWidth, 124));
    fill(bar, start);
    QImage image(int(kWidth), 124, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        bar.setPlayhead(QDateTime::fromSecsSinceEpoch(qint64(start + 60 * (step++ % 600))));
        QPainter painter(&image);
        bar.paint(&painter);
    }
    state.counters["moments"] = kMoments;
    state.counters["target_real_time_ms"] = kFrameTargetMs;
}

void BM_BarFrame(benchmark::State& state)
{
    const double start = double(QDateTime(QDate(2024, 5, 10), QTime(7, 0)).toSecsSinceEpoch());
    QQuickWindow window;
    window.setColor(DS::instance()->background());
    window.resize(int(kWidth) + 48, 124);
    TimelineBar bar;
    bar.setParentItem(window.contentItem());
    bar.setPosition(QPointF(24, 0));
    bar.setSize(QSizeF(kWidth, 124));
    fill(bar, start);
    window.show();

    bool swapped = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    const auto waitForFrame = [&swapped] {
        swapped = false;
        QElapsedTimer timer;
        timer.start();
        while (!swapped && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        return swapped;
    };
    if (!waitForFrame()) {
        state.SkipWithError("the bar showed no frame");
        return;
    }
    int step = 0;
    for (int i = 0; i < 30; ++i) {
        bar.setPlayhead(QDateTime::fromSecsSinceEpoch(qint64(start + 60 * (step++ % 600))));
        waitForFrame();
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        bar.setPlayhead(QDateTime::fromSecsSinceEpoch(qint64(start + 60 * (step++ % 600))));
        if (!waitForFrame()) {
            state.SkipWithError("a playhead move showed no frame");
            return;
        }
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(wall.back() / 1e3);
    }
    reportFrames(state, wall, cpu, kFrameTargetMs);
}

BENCHMARK(BM_BarPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char** argv)
{
    // The software scene graph, as on machines without a GPU.
    const std::unique_ptr<test::XvfbSession> display = startQuickDisplay("bench_rewind_items");
    QGuiApplication app(argc, argv);
    ds::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
