// The Life page's hours grid (14 days × 24 hours), software scene graph on a
// private Xvfb (offscreen when Xvfb is missing):
//
//   grid/paint   the fourteen rows' drawing passes into their images, the
//                counts changed before each pass; target at most 8 ms
//   grid/frame   wall and main-thread CPU time from new counts (a reload
//                that changed every day) to the frame on screen: the rows as
//                the Days tab lays them out, with their day and total texts
#include "QuickBench.h"
#include "support/XvfbSession.h"
#include "ui/design/DesignSystem.h"
#include "ui/pages/HourCells.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_PagesPlugin)

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr int kDays = 14;
constexpr double kRowWidth = 640;
constexpr double kTargetMs = 8;

// A working fortnight: busy mornings and afternoons, quiet weekends, shifted
// by `step` so every pass has new counts.
std::array<int, 24> countsOf(int day, int step)
{
    std::array<int, 24> hours{};
    if ((day + step) % 7 >= 5)
        return hours;
    for (int hour = 8; hour < 19; ++hour)
        hours[hour] = (hour * 7 + day * 13 + step * 5) % 61;
    return hours;
}

void BM_HoursGridPaint(benchmark::State& state)
{
    std::vector<std::unique_ptr<HourCells>> rows;
    for (int day = 0; day < kDays; ++day) {
        auto cells = std::make_unique<HourCells>();
        cells->setSize(QSizeF(kRowWidth, 16));
        cells->setFillColor(DS::instance()->accent());
        cells->setEmptyColor(DS::instance()->sunken());
        cells->setPeak(60);
        rows.push_back(std::move(cells));
    }
    QImage image(int(kRowWidth), 16, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        ++step;
        for (int day = 0; day < kDays; ++day) {
            rows[day]->setHours(countsOf(day, step));
            image.fill(Qt::transparent);
            QPainter painter(&image);
            rows[day]->paint(&painter);
        }
    }
    state.counters["cells"] = kDays * 24;
    state.counters["target_real_time_ms"] = kTargetMs;
}

const char kGrid[] = R"(
import QtQuick
import QtQuick.Layouts
import Tavrik.Design
import Tavrik.Pages

ColumnLayout {
    property var rows: []
    property int peak: 1
    width: 860
    spacing: 4
    Repeater {
        model: parent.rows
        RowLayout {
            required property var modelData
            Layout.fillWidth: true
            spacing: 12
            Text { Layout.preferredWidth: 92; text: modelData.label; font: DS.font(DS.Caption); color: DS.textTertiary }
            HourCells {
                Layout.fillWidth: true
                Layout.preferredHeight: 16
                hours: modelData.hours
                peak: parent.parent.peak
                fillColor: DS.accent
                emptyColor: DS.sunken
            }
            Text { Layout.preferredWidth: 48; horizontalAlignment: Text.AlignRight; text: modelData.total; font: DS.font(DS.Caption); color: DS.textTertiary }
        }
    }
}
)";

QVariantList gridRows(int step)
{
    QVariantList rows;
    for (int day = 0; day < kDays; ++day) {
        QVariantList hours;
        int total = 0;
        for (int count : countsOf(day, step)) {
            hours << count;
            total += count;
        }
        rows << QVariantMap{{QStringLiteral("label"), QStringLiteral("Mon, Apr %1").arg(day + 1)},
                            {QStringLiteral("total"), total > 0 ? QString::number(total) : QString()},
                            {QStringLiteral("hours"), hours}};
    }
    return rows;
}

void BM_HoursGridFrame(benchmark::State& state)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kGrid, QUrl());
    if (!component.isReady()) {
        state.SkipWithError(("the grid did not load: " + component.errorString().toStdString()).c_str());
        return;
    }
    QQuickWindow window;
    window.setColor(DS::instance()->background());
    window.resize(900, 300);
    std::unique_ptr<QQuickItem> grid(qobject_cast<QQuickItem*>(component.create()));
    grid->setParentItem(window.contentItem());
    grid->setPosition({20, 20});
    grid->setProperty("peak", 60);
    int step = 0;
    grid->setProperty("rows", gridRows(step));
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
        state.SkipWithError("the grid showed no frame");
        return;
    }
    for (int i = 0; i < 20; ++i) {
        grid->setProperty("rows", gridRows(++step));
        waitForFrame();
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        grid->setProperty("rows", gridRows(++step));
        if (!waitForFrame()) {
            state.SkipWithError("new counts showed no frame");
            return;
        }
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(wall.back() / 1e3);
    }
    reportFrames(state, wall, cpu, kTargetMs);
}

BENCHMARK(BM_HoursGridPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoursGridFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    const std::unique_ptr<test::XvfbSession> display = startQuickDisplay("bench_life_hours");
    QGuiApplication app(argc, argv);
    ds::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
