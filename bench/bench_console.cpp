// The SQL console and the export card over the million-capture store
// (TAVRIK_BENCH_CAPTURES for other sizes):
//
//   default statement   from Run to the result applied, the statement on the
//                       shared pool while the main thread turns its event
//                       loop (target 1 s; the longest turn shows the main
//                       thread stayed free).
//   grid painted        a 500-row result of captured text put into the
//                       console's grid, laid out and drawn (target 50 ms).
//   export              the card's whole export of the store: captures per
//                       second and the process's peak resident memory
//                       (target 150 MB).
//
// The views use the software scene graph on a private Xvfb (offscreen when
// Xvfb is missing). Figures are printed, never asserted.
#include "ProcessFigures.h"
#include "QuickBench.h"
#include "StoreGenerator.h"
#include "support/XvfbSession.h"

#include "database/Database.h"
#include "database/StatisticsStore.h"
#include "ui/connect/ExportCardModel.h"
#include "ui/connect/SqlConsoleModel.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)

using namespace tavrik;
using namespace tavrik::bench;

namespace {

// The largest resident size this process has had, in MiB.
double peakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_ConsoleDefaultStatement(benchmark::State& state)
{
    const std::shared_ptr<Database> database = StoreGenerator::fullSizeDatabase();
    std::vector<double> waits;
    double longestTurn = 0;
    int rows = 0;
    for (auto _ : state) {
        SqlConsoleModel::Services services;
        services.database = [database] { return database; };
        SqlConsoleModel model(services);
        QElapsedTimer timer;
        timer.start();
        model.run();
        qint64 lastTurn = timer.nsecsElapsed();
        while (model.running()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 now = timer.nsecsElapsed();
            longestTurn = std::max(longestTurn, double(now - lastTurn) / 1e6);
            lastTurn = now;
        }
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        waits.push_back(elapsed);
        rows = model.result() ? int(model.result()->rows.size()) : -1;
    }
    state.counters["p50_ms"] = percentile(waits, 0.5);
    state.counters["p95_ms"] = percentile(waits, 0.95);
    state.counters["target_ms"] = 1000;
    state.counters["longest_loop_turn_ms"] = longestTurn;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ConsoleDefaultStatement)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ConsoleGridPainted(benchmark::State& state)
{
    const std::shared_ptr<Database> database = StoreGenerator::fullSizeDatabase();
    const QueryResult result = database->statistics().runReadOnlyQuery(
        QStringLiteral("SELECT id, capturedAt, appName, windowTitle, text FROM capture ORDER BY id DESC"), SqlConsoleModel::kRowLimit);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tavrik.Connect\nItem { required property SqlConsoleModel model; SqlConsole { width: "
                      "parent.width; model: parent.model } }",
                      QUrl());
    SqlConsoleModel model(SqlConsoleModel::Services{});
    std::unique_ptr<QQuickItem> view(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}})));
    if (!view) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    QQuickWindow window;
    window.resize(720, 560);
    view->setParentItem(window.contentItem());
    view->setWidth(720);
    window.show();
    window.grabWindow();

    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        model.grid()->setResult({});
        window.grabWindow();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        model.grid()->setResult(result);
        window.grabWindow();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        wall.push_back(elapsed);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    reportFrames(state, wall, cpu, 50);
    state.counters["rows"] = double(result.rows.size());
    state.counters["target_real_time_ms"] = 50;
    view->setParentItem(nullptr);
}
BENCHMARK(BM_ConsoleGridPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Export(benchmark::State& state)
{
    const std::shared_ptr<Database> database = StoreGenerator::fullSizeDatabase();
    std::int64_t captures = 0;
    double seconds = 0;
    const double residentBefore = residentMB();
    for (auto _ : state) {
        QTemporaryDir destination;
        ExportCardModel::Services services;
        services.database = [database] { return database; };
        services.chooseFolder = [&destination] { return std::optional<QString>(destination.path()); };
        ExportCardModel model(services);
        QElapsedTimer timer;
        timer.start();
        model.chooseFolderAndExport();
        while (model.exporting())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (!model.lastResult()) {
            state.SkipWithError(model.error().toStdString().c_str());
            return;
        }
        captures = model.lastResult()->captures;
    }
    state.counters["captures"] = double(captures);
    state.counters["captures_per_s"] = double(captures) / seconds;
    state.counters["resident_before_mb"] = residentBefore;
    state.counters["peak_rss_mb"] = peakResidentMB();
    state.counters["target_peak_rss_mb"] = 150;
}
BENCHMARK(BM_Export)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    const auto display = startQuickDisplay("bench_console");
    QGuiApplication app(argc, argv);
    ds::registerBundledFonts();
    ds::useControlStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
