// The area selector's overlays, software scene graph on a private Xvfb
// (offscreen when Xvfb is missing):
//
//   overlay/shown   wall and main-thread CPU time from begin to the first
//                   frame of every overlay on screen; target at most 150 ms.
//                   prepare_ms: making the windows and views ahead;
//                   first_ms: the first showing after that. Xvfb runs no
//                   compositing manager, so every showing first takes a
//                   still picture of each monitor (still = 1); still_ms:
//                   taking them, once per showing, part of the figures
#include "QuickBench.h"
#include "platform/x11/FloatingWindowsX11.h"
#include "support/XvfbSession.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/recorder/AreaSelector.h"
#include "ui/recorder/ScreenOverlays.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_SidePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_RecorderPlugin)

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr double kShownTargetMs = 150;

void BM_OverlayShown(benchmark::State& state)
{
    QQmlEngine engine;
    auto floating = std::make_shared<FloatingWindowsX11>();
    AreaSelector selector({.engine = &engine,
                           .displays =
                               [] {
                                   std::vector<DisplayInfo> displays;
                                   std::uint32_t id = 1;
                                   for (QScreen* screen : QGuiApplication::screens())
                                       displays.push_back({id++, screen->name(), screen->geometry(), false});
                                   return displays;
                               },
                           .floatingWindows = floating});
    bool answered = false;
    // One round: begin, wait for every overlay's first frame, then Escape.
    const auto round = [&](double* wallMs, double* cpuMs) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        answered = false;
        selector.begin([&](std::optional<AreaSelection>) { answered = true; });
        std::set<QQuickWindow*> pending;
        for (QQuickWindow* overlay : selector.overlays()) {
            pending.insert(overlay);
            QObject::connect(overlay, &QQuickWindow::frameSwapped, overlay, [&pending, overlay] { pending.erase(overlay); });
        }
        while (!pending.empty() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!pending.empty())
            return false;
        *cpuMs = threadCpuMs() - cpuBefore;
        *wallMs = double(timer.nsecsElapsed()) / 1e6;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(selector.overlays().front(), &escape);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return answered;
    };
    double wallMs = 0;
    double cpuMs = 0;
    // Made ahead, as when the bar shows; then the first showing, then the
    // kept windows shown again.
    QElapsedTimer preparing;
    preparing.start();
    selector.prepare();
    const double prepareMs = double(preparing.nsecsElapsed()) / 1e6;
    if (!round(&wallMs, &cpuMs)) {
        state.SkipWithError("the overlays showed no frame");
        return;
    }
    const double firstMs = wallMs;
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        if (!round(&wallMs, &cpuMs)) {
            state.SkipWithError("the overlays showed no frame");
            return;
        }
        wall.push_back(wallMs);
        cpu.push_back(cpuMs);
        state.SetIterationTime(wallMs / 1e3);
    }
    // The stills alone, as a showing takes them.
    constexpr int kStills = 10;
    QElapsedTimer stills;
    stills.start();
    for (int i = 0; i < kStills; ++i) {
        for (QScreen* screen : QGuiApplication::screens())
            benchmark::DoNotOptimize(ScreenOverlays::stillOf(screen));
    }
    const double stillMs = double(stills.nsecsElapsed()) / 1e6 / kStills;
    reportFrames(state, wall, cpu, kShownTargetMs);
    state.counters["still"] = floating->composited() ? 0 : 1;
    state.counters["still_ms"] = stillMs;
    state.counters["overlays"] = double(QGuiApplication::screens().size());
    state.counters["first_ms"] = firstMs;
    state.counters["prepare_ms"] = prepareMs;
}

BENCHMARK(BM_OverlayShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    const std::unique_ptr<test::XvfbSession> display = startQuickDisplay("bench_recorder_overlay");
    ds::useControlStyle();
    QGuiApplication app(argc, argv);
    ds::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
