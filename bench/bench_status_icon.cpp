// The tray icon's redraw: the status icon drawn in each of its three states,
//
//   render  one picture at one device-pixel ratio
//   redraw  what the tray item does on every change of the capture state:
//           the picture at scales 1 to 4, each made a pixmap of one QIcon
//
// No target; a redraw happens only when the capture state or the appearance
// changes.
#include "app/StatusIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace tavrik;

namespace {

const char* stateName(StatusIcon::State state)
{
    switch (state) {
    case StatusIcon::State::awake:
        return "awake";
    case StatusIcon::State::paused:
        return "paused";
    case StatusIcon::State::private_:
        return "private";
    }
    return "";
}

void BM_StatusIconRender(benchmark::State& state)
{
    const auto icon = StatusIcon::State(state.range(0));
    const qreal scale = qreal(state.range(1));
    // The pip shows only while capturing.
    const bool pip = icon == StatusIcon::State::awake;
    const QColor label = StatusIcon::labelColor(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(StatusIcon::render(icon, pip, label, scale));
    state.SetLabel(stateName(icon));
}

void BM_StatusIconRedraw(benchmark::State& state)
{
    const auto icon = StatusIcon::State(state.range(0));
    const bool pip = icon == StatusIcon::State::awake;
    const QColor label = StatusIcon::labelColor(false);
    for (auto _ : state) {
        QIcon made;
        for (const qreal scale : {1.0, 2.0, 3.0, 4.0})
            made.addPixmap(QPixmap::fromImage(StatusIcon::render(icon, pip, label, scale)));
        benchmark::DoNotOptimize(made);
    }
    state.SetLabel(stateName(icon));
}

BENCHMARK(BM_StatusIconRender)->ArgsProduct({{0, 1, 2}, {1, 2}})->ArgNames({"state", "scale"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusIconRedraw)->DenseRange(0, 2)->ArgName("state")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Pixmaps need a GUI application; no display is involved.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
