// The settings window:
//
//   search per key        the sidebar's search, typed a letter at a time
//                         (target 50 µs a keystroke).
//   first open painted    from WindowManager::open of the settings kind to
//                         the first frame on screen of the General page, the
//                         application's QML engine already made (target
//                         150 ms).
//   page switch painted   from choosing another page to its first frame:
//                         the old cards dropped, the new ones made (the three
//                         report cards of Insights, without a store, and the
//                         Connect card), laid out and drawn (target 16 ms).
//
// The windows use the software scene graph on a private Xvfb (offscreen when
// Xvfb is missing). Figures are printed, never asserted.
#include "QuickBench.h"
#include "support/XvfbSession.h"

#include "app/WindowManager.h"
#include "ui/connect/ScreenForAICardModel.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/settings/FocusReportCardModel.h"
#include "ui/settings/SettingsHost.h"
#include "ui/settings/SettingsTab.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ThingsCardModel.h"
#include "ui/settings/TimeReportCardModel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

void BM_VisibleGroupsPerKey(benchmark::State& state)
{
    const QString typed = QStringLiteral("backup restore");
    qsizetype length = 0;
    qsizetype groups = 0;
    for (auto _ : state) {
        length = length % typed.size() + 1;
        const QList<SettingsGroup> shown = visibleGroups(typed.left(length));
        groups += shown.size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["target_real_time_us"] = 50;
    benchmark::DoNotOptimize(groups);
}
BENCHMARK(BM_VisibleGroupsPerKey)->Unit(benchmark::kMicrosecond);

class BenchHost final : public SettingsHost {
public:
    std::optional<SettingsTab> requestedTab() const override { return std::nullopt; }
    void clearRequestedTab() override {}
    void startPermissionPolling() override {}
    void stopPermissionPolling() override {}
    void openHome() override {}
    QString appVersion() const override { return QStringLiteral("1.0"); }
};

SettingsCardView owned(const char* type, QObject* model)
{
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    const bool connect = QLatin1String(type) == QLatin1String("ScreenForAICard");
    return {connect ? QStringLiteral("Tavrik.Connect") : QStringLiteral("Tavrik.Settings"), QString::fromLatin1(type),
            QVariantMap{{QStringLiteral("model"), QVariant::fromValue(model)}}};
}

// The window as the application has it, with cards that need no store.
struct SettingsWindow {
    SettingsWindow()
    {
        const auto inline_ = [](std::function<void()> work) { work(); };
        pages.add(SettingsTab::insights, 10, [inline_] {
            ThingsCardModel::Services services;
            services.database = [] { return nullptr; };
            services.background = inline_;
            return owned("ThingsCard", new ThingsCardModel(services));
        });
        pages.add(SettingsTab::insights, 20, [inline_] {
            TimeReportCardModel::Services services;
            services.database = [] { return nullptr; };
            services.background = inline_;
            return owned("TimeReportCard", new TimeReportCardModel(services));
        });
        pages.add(SettingsTab::insights, 30, [inline_] {
            FocusReportCardModel::Services services;
            services.database = [] { return nullptr; };
            services.background = inline_;
            return owned("FocusReportCard", new FocusReportCardModel(services));
        });
        pages.add(SettingsTab::connect, 30, [] {
            return owned("ScreenForAICard", new ScreenForAICardModel({[] { return false; }, [](bool) {}, [] { return true; }}));
        });
        windows.setRootView(WindowManager::Kind::settings, {QStringLiteral("Tavrik.Settings"), QStringLiteral("SettingsView"), [this] {
                                                                return QVariantMap{{QStringLiteral("view"), QVariant::fromValue<QObject*>(&view)}};
                                                            }});
        windows.engine();
    }

    BenchHost host;
    SettingsPages pages;
    SettingsView view{host, pages};
    WindowManager windows;
};

// Milliseconds from `act` to the next frame on screen of the settings window
// (-1: none came).
double toFrame(SettingsWindow& settings, const std::function<void()>& act)
{
    QElapsedTimer timer;
    double painted = -1;
    QMetaObject::Connection frame;
    const auto watch = [&] {
        if (QQuickWindow* window = settings.windows.window(WindowManager::Kind::settings); window && !frame)
            frame = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
                if (painted < 0)
                    painted = double(timer.nsecsElapsed()) / 1e6;
            });
    };
    watch();
    timer.start();
    act();
    watch();
    while (painted < 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QObject::disconnect(frame);
    return painted;
}

void BM_FirstOpenPainted(benchmark::State& state)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        SettingsWindow settings;
        const double cpuBefore = threadCpuMs();
        const double ms = toFrame(settings, [&] { settings.windows.open(WindowManager::Kind::settings); });
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    reportFrames(state, wall, cpu, 150);
}
BENCHMARK(BM_FirstOpenPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PageSwitchPainted(benchmark::State& state)
{
    SettingsWindow settings;
    toFrame(settings, [&] { settings.windows.open(WindowManager::Kind::settings); });
    const SettingsTab pages[] = {SettingsTab::insights, SettingsTab::connect, SettingsTab::storage};
    std::size_t next = 0;
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        const SettingsTab tab = pages[next++ % std::size(pages)];
        const double cpuBefore = threadCpuMs();
        const double ms = toFrame(settings, [&] { settings.view.setTab(tab); });
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    reportFrames(state, wall, cpu, 16);
}
BENCHMARK(BM_PageSwitchPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    const auto display = startQuickDisplay("bench_settings");
    QGuiApplication app(argc, argv);
    ds::registerBundledFonts();
    ds::useControlStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
