// The tray panel, from the click on the tray icon (the kept popover shown
// and its per-showing reads started) to a frame on screen that shows today's
// captured time in the headline and the three newest moments (target
// 150 ms), over the full-size store. Both reads run off the main thread; the
// main thread's CPU time is printed beside the wall time.
//
// The window uses the software scene graph on a private Xvfb (offscreen when
// Xvfb is missing). Figures are printed, never asserted.
#include "QuickBench.h"
#include "StoreGenerator.h"
#include "support/XvfbSession.h"

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/SearchFilter.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/home/HomeModel.h"
#include "ui/menubar/MenuBarPanelModel.h"
#include "ui/search/PreviewImages.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_SidePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_MenuBarPlugin)

using namespace tavrik;
using namespace tavrik::bench;

namespace {

// A panel as the status item keeps it: built once, shown per click.
struct Popover {
    explicit Popover(const std::shared_ptr<Database>& database, const Clock& clock)
    {
        MenuBarPanelSource source;
        source.headline = [] { return QStringLiteral("Recording"); };
        source.message = [] { return QStringLiteral("Remembering your screen. Nothing leaves this computer."); };
        source.storageProblem = [] { return false; };
        source.screenGranted = [] { return true; };
        source.capturing = [] { return true; };
        source.recordingEnabled = [] { return true; };
        source.recordingActive = [] { return true; };
        source.pausePending = [] { return false; };
        source.shortcutText = [](PanelShortcut) { return QStringLiteral("Ctrl+Alt+Space"); };
        source.database = [database] { return database; };
        // As the application reads them (its calendar is the user's; UTC here,
        // so "today" is the generated store's last day).
        source.now = [&clock] { return clock.now(); };
        source.capturedToday = [](Database& db, const QDateTime& now) {
            const ManualClock at(now);
            return capturedSecondsToday(db, at, Calendar{QTimeZone::utc(), Qt::Monday});
        };
        source.recentMoments = [](Database& db, const QDateTime& now) {
            const ManualClock at(now);
            return db.captures().recentCaptures(SearchFilter{}, 3, at);
        };
        model = std::make_unique<MenuBarPanelModel>(std::move(source));

        PreviewImages::install(engine, {});
        QQmlComponent component(&engine);
        component.setData("import Tavrik.MenuBar\nMenuBarPanelView {}", QUrl());
        root.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}})));
        if (!root)
            qFatal("The panel did not load: %s", qPrintable(component.errorString()));
        root->setParentItem(window.contentItem());
        window.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        const auto fit = [this] {
            window.resize(qCeil(root->implicitWidth()), qCeil(root->implicitHeight()));
            root->setSize(window.size());
        };
        fit();
        QObject::connect(root.get(), &QQuickItem::implicitHeightChanged, &window, fit);
    }
    ~Popover()
    {
        if (root)
            root->setParentItem(nullptr);
    }

    // Milliseconds from the first click to a frame with the time and the
    // moments (-1: never). The first showing is the one with nothing read
    // yet, so both reads must land before the frame counts.
    double click()
    {
        double painted = -1;
        QElapsedTimer timer;
        const QMetaObject::Connection frame = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
            if (painted < 0 && model->capturedToday() && model->moments()->rowCount() == 3)
                painted = double(timer.nsecsElapsed()) / 1e6;
        });
        timer.start();
        window.show();
        model->showing();
        while (painted < 0 && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QObject::disconnect(frame);
        window.hide();
        QCoreApplication::processEvents();
        return painted;
    }

    std::unique_ptr<MenuBarPanelModel> model;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

void BM_TrayClickToPanelWithTimeAndMoments(benchmark::State& state)
{
    const std::shared_ptr<Database> database = StoreGenerator::fullSizeDatabase();
    ManualClock clock(StoreGenerator::after(StoreGenerator::fullSize()));
    Popover(database, clock).click(); // warms the store's pages and the engine's types
    std::vector<double> wall;
    std::vector<double> cpu;
    double today = -1;
    for (auto _ : state) {
        // Built before the click, as the status item keeps its popover.
        Popover popover(database, clock);
        QCoreApplication::processEvents();
        const double cpuBefore = threadCpuMs();
        const double ms = popover.click();
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(ms);
        today = popover.model->capturedToday().value_or(-1);
        state.SetIterationTime(std::max(ms, 0.0) / 1000);
    }
    state.counters["captures"] = double(StoreGenerator::fullSize().captures);
    state.counters["today_s"] = today;
    reportFrames(state, wall, cpu, 150);
}
BENCHMARK(BM_TrayClickToPanelWithTimeAndMoments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    const auto display = startQuickDisplay("bench_tray_panel");
    QGuiApplication app(argc, argv);
    ds::registerBundledFonts();
    ds::useControlStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
