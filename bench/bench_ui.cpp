// Qt Quick with the software scene graph, on a private Xvfb (offscreen when
// Xvfb is missing):
//
//   list/scroll   a window with a 200-row list drawn with the design system's
//                 colours and text roles, scrolled 10 px every frame, down to
//                 the end and back: wall and main-thread CPU time from the
//                 scroll step to the frame on screen (delegates created and
//                 destroyed as rows pass, polish, sync, render, flush);
//                 target at most 8 ms per frame
//   first window  the resident memory the first QML window adds: measured in a
//                 fresh copy of this program, from after the application and
//                 the fonts are set up to after the list window has shown its
//                 first frame; target at most 60 MB. Its time is that of the
//                 window: from creating the engine to the first frame.
#include "ProcessFigures.h"
#include "QuickBench.h"
#include "support/XvfbSession.h"
#include "ui/design/DesignSystem.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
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
using namespace tavrik::bench;

namespace {

constexpr int kRows = 200;
constexpr int kStep = 10; // pixels per frame, about 600 px/s at 60 fps
constexpr double kFrameTargetMs = 8;
constexpr double kAddedTargetMB = 60;
constexpr char kFirstWindowArgument[] = "--first-window";

// Rows shaped like search results: a title, a detail line, an app and a time.
class RowModel : public QAbstractListModel {
public:
    enum Role { title = Qt::UserRole + 1, detail, app, time };

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kRows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        static const char* const apps[] = {"Firefox", "Terminal", "Files", "Mail", "Calendar", "Notes", "Chromium"};
        const int row = index.row();
        switch (role) {
        case title:
            return QStringLiteral("Quarterly planning notes, draft %1 with the revised figures").arg(row + 1);
        case detail:
            return QStringLiteral("…the budget for the second half moves %1 percent towards the new tooling, as agreed in…").arg(row % 17);
        case app:
            return QString::fromLatin1(apps[row % 7]);
        case time:
            return QStringLiteral("%1:%2").arg(9 + row / 60).arg(row % 60, 2, 10, QLatin1Char('0'));
        }
        return {};
    }
    QHash<int, QByteArray> roleNames() const override { return {{title, "title"}, {detail, "detail"}, {app, "app"}, {time, "time"}}; }
};

const char kListWindow[] = R"(
import QtQuick
import QtQuick.Controls
import Tavrik.Design

Window {
    required property var rows
    width: 420
    height: 600
    color: DS.background
    visible: true

    ListView {
        objectName: "list"
        anchors.fill: parent
        clip: true
        model: rows
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            required property int index
            required property string title
            required property string detail
            required property string app
            required property string time
            width: ListView.view.width
            height: 52
            color: index % 7 === 0 ? DS.accentSoft : (index % 2 ? DS.surface : DS.background)

            Rectangle {
                id: badge
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                radius: 6
                color: DS.tints[DS.tintIndex(app)]
            }
            Column {
                anchors.left: badge.right
                anchors.leftMargin: 10
                anchors.right: stamp.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text { width: parent.width; text: title; font: DS.font(DS.BodyStrong); color: DS.text; elide: Text.ElideRight }
                Text { width: parent.width; text: detail; font: DS.font(DS.Small); color: DS.textSecondary; elide: Text.ElideRight }
            }
            Text {
                id: stamp
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: time
                font: DS.font(DS.Caption)
                color: DS.textTertiary
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: DS.border }
        }
    }
}
)";

// The list window, shown; `window` is null (and `error` says why) when it failed.
struct ListWindow {
    RowModel model;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* list = nullptr;
    QString error;

    ListWindow()
    {
        QQmlComponent component(&engine);
        component.setData(kListWindow, QUrl());
        // Qt 6.4 crashes creating a component that did not load.
        if (!component.isReady()) {
            error = component.errorString();
            return;
        }
        window.reset(
            qobject_cast<QQuickWindow*>(component.createWithInitialProperties({{QStringLiteral("rows"), QVariant::fromValue(&model)}})));
        if (!window) {
            error = component.errorString();
            return;
        }
        list = window->findChild<QQuickItem*>(QStringLiteral("list"));
    }

    // Runs events until the window has put a frame on screen.
    bool waitForFrame()
    {
        bool swapped = false;
        const QMetaObject::Connection connection =
            QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
        QElapsedTimer timer;
        timer.start();
        while (!swapped && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QObject::disconnect(connection);
        return swapped;
    }
};

// Scrolls one step, turning at either end.
class Scroller {
public:
    explicit Scroller(QQuickItem* list)
        : m_list(list)
    {
    }
    void step()
    {
        const double end = m_list->property("contentHeight").toDouble() - m_list->height();
        double y = m_list->property("contentY").toDouble() + m_direction * kStep;
        if (y >= end || y <= 0) {
            y = std::clamp(y, 0.0, end);
            m_direction = -m_direction;
        }
        m_list->setProperty("contentY", y);
    }

private:
    QQuickItem* m_list;
    int m_direction = 1;
};

void BM_ListScroll(benchmark::State& state)
{
    ListWindow w;
    if (!w.window || !w.list) {
        state.SkipWithError(("the list window did not load: " + w.error.toStdString()).c_str());
        return;
    }
    if (!w.waitForFrame()) {
        state.SkipWithError("the list window showed no frame");
        return;
    }
    Scroller scroller(w.list);
    // A second of scrolling first: delegates compiled, glyph caches warm.
    for (int i = 0; i < 60; ++i) {
        scroller.step();
        w.waitForFrame();
    }

    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        scroller.step();
        if (!w.waitForFrame()) {
            state.SkipWithError("a scroll step showed no frame");
            return;
        }
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(wall.back() / 1e3);
    }
    reportFrames(state, wall, cpu, kFrameTargetMs);
}

// In the fresh copy: resident kB before and after the first window, and the
// time from creating the engine to its first frame, on one line of output.
int firstWindowChild()
{
    ds::registerBundledFonts();
    DS::instance();
    const double before = bench::residentMB() * 1024.0;
    QElapsedTimer timer;
    timer.start();
    auto w = std::make_unique<ListWindow>();
    if (!w->window || !w->waitForFrame()) {
        std::fprintf(stderr, "the list window did not show: %s\n", qUtf8Printable(w->error));
        return 1;
    }
    const double firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
    // A few more frames: the scroll bar and lazily made caches settle.
    for (int i = 0; i < 3; ++i) {
        w->window->update();
        w->waitForFrame();
    }
    std::printf("%.0f %.0f %.3f\n", before, bench::residentMB() * 1024.0, firstFrameMs);
    return 0;
}

void BM_FirstWindowMemory(benchmark::State& state)
{
    double added = 0;
    double after = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFirstWindowArgument)});
        if (!child.waitForFinished(60'000) || child.exitCode() != 0) {
            state.SkipWithError("the first-window run failed");
            return;
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 3) {
            state.SkipWithError("the first-window run printed no figures");
            return;
        }
        added += (fields[1].toDouble() - fields[0].toDouble()) / 1024.0;
        after += fields[1].toDouble() / 1024.0;
        state.SetIterationTime(fields[2].toDouble() / 1e3);
    }
    state.counters["added_MB"] = added / double(state.iterations());
    state.counters["rss_after_MB"] = after / double(state.iterations());
    state.counters["target_added_MB"] = kAddedTargetMB;
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

BENCHMARK(BM_ListScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_FirstWindowMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const bool child = argc > 1 && qstrcmp(argv[1], kFirstWindowArgument) == 0;
    // The software scene graph, as on machines without a GPU; frames are
    // requested at once, not after the platform's idle wait.
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");

    // The copy for the memory figure inherits the display and platform.
    std::unique_ptr<test::XvfbSession> display;
    if (!child) {
        test::XvfbSession::Options options;
        options.windowManager = false;
        display = test::XvfbSession::start(options);
        if (display->isRunning()) {
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else {
            std::fprintf(stderr, "bench_ui: %s; rendering offscreen\n", qUtf8Printable(display->skipReason()));
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QGuiApplication app(argc, argv);
    if (child)
        return firstWindowChild();

    ds::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
