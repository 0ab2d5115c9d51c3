// The meetings view as drawn: a real MeetingsView over the real model and a
// store holding a meeting of 5,000 transcript lines, software scene graph, on
// a private Xvfb (offscreen when Xvfb is missing).
//
//   select to painted   a list row picked (the 5,000-line meeting and a short
//                       one in turn): from the select to the first frame on
//                       screen after its transcript reached the page; the
//                       database read runs inline. Target: 250 ms.
//   transcript scroll   the long transcript scrolled a fixed step every frame
//                       down a stretch and back: wall and main-thread CPU
//                       time from the step to the frame on screen. Target:
//                       at most 8 ms per frame.
//   highlight tick      one quarter-second step of the playing position: the
//                       playing line found and the rows' highlight moved
//                       (without drawing). Target: at most 2 ms.
//
// Figures are printed, never asserted.
#include "QuickBench.h"
#include "support/XvfbSession.h"
#include "ui/rewind/RewindTestSupport.h"

#include "common/Clock.h"
#include "common/SecureBytes.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "platform/language/LanguageRecognizer.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/meetings/MeetingsViewModel.h"
#include "ui/meetings/MeetingsViewState.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_SidePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_MeetingsPlugin)

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr double kSelectTargetMs = 250;
constexpr double kFrameTargetMs = 8;
constexpr double kTickTargetMs = 2;
constexpr int kLines = 5000;
constexpr int kStep = 10; // pixels per frame
constexpr int kScrollFrames = 240;
const QSize kWindowSize{1100, 760};
const QDateTime kStart(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());

SecureBytes randomKey()
{
    SecureBytes key(32);
    RAND_bytes(key.data(), int(key.size()));
    return key;
}

// The store, the model and the view, shown. Members are destroyed view
// first, model last.
struct Window {
    QTemporaryDir folder;
    std::shared_ptr<Database> database;
    ManualClock clock{kStart.addSecs(6 * 3600)};
    std::shared_ptr<test::FakeAudioPlayer> player = std::make_shared<test::FakeAudioPlayer>();
    std::int64_t longMeeting = 0;
    std::int64_t shortMeeting = 0;
    std::unique_ptr<MeetingsViewModel> model;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    MeetingsViewState* view = nullptr;
    QString error;

    Window()
    {
        database = std::make_shared<Database>(folder.filePath(QStringLiteral("tavrik.sqlite")), randomKey());
        longMeeting = database->meetings().insertMeeting(kStart, QStringLiteral("en-US"));
        database->meetings().endMeeting(longMeeting, kStart.addSecs(kLines * 3));
        for (int i = 0; i < kLines; ++i) {
            TranscriptSegment line;
            line.meetingID = longMeeting;
            line.at = kStart.addSecs(i * 3);
            line.endAt = line.at.addSecs(2);
            line.speaker = i % 7 < 4 ? QStringLiteral("you") : QStringLiteral("others-%1").arg(i % 3);
            line.text = QStringLiteral("Point %1: we looked at the numbers again and agreed to revisit them%2")
                            .arg(i)
                            .arg(i % 5 ? QStringLiteral(".")
                                       : QStringLiteral(" next week, once the import has shipped and the search rewrite has started."));
            database->meetings().insertTranscriptSegment(line);
        }
        database->meetings().setMeetingAudio(longMeeting, QStringLiteral("long.m4a.enc"), 9'000'000);
        shortMeeting = database->meetings().insertMeeting(kStart.addSecs(5 * 3600), QStringLiteral("en-US"));

        MeetingsViewModel::Services services;
        services.database = [db = database] { return db; };
        services.clock = &clock;
        services.background = [](std::function<void()> work) { work(); };
        services.player = player;
        // The model requires one: it orders the language menus.
        services.recognizer = std::make_shared<LanguageRecognizerFake>();
        model = std::make_unique<MeetingsViewModel>(std::move(services));
        model->reload(database);
        QCoreApplication::processEvents();

        QQmlComponent component(&engine);
        component.setData("import Tavrik.Meetings\nMeetingsView {}", QUrl());
        // Qt 6.4 crashes creating a component that did not load.
        if (!component.isReady()) {
            error = component.errorString();
            return;
        }
        root.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model.get())}})));
        if (!root) {
            error = component.errorString();
            return;
        }
        view = root->property("viewState").value<MeetingsViewState*>();
        window.setColor(DS::instance()->background());
        root->setParentItem(window.contentItem());
        root->setSize(kWindowSize);
        window.resize(kWindowSize);
        window.show();
        waitForFrame();
    }
    ~Window()
    {
        if (root)
            root->setParentItem(nullptr);
    }

    QQuickItem* transcript() const { return root->findChild<QQuickItem*>(QStringLiteral("transcript")); }

    bool waitForFrame(int timeoutMs = 5000)
    {
        bool swapped = false;
        const QMetaObject::Connection connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
        QElapsedTimer timer;
        timer.start();
        while (!swapped && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QObject::disconnect(connection);
        return swapped;
    }

    // Milliseconds from the select to the first frame after the meeting's
    // transcript reached the page (-1: none came).
    double select(std::int64_t id)
    {
        QElapsedTimer timer;
        double applied = -1;
        double painted = -1;
        const QMetaObject::Connection lines = QObject::connect(model.get(), &MeetingsViewModel::transcriptChanged, [&] {
            if (applied < 0)
                applied = double(timer.nsecsElapsed()) / 1e6;
        });
        const QMetaObject::Connection frame = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
            if (applied >= 0 && painted < 0)
                painted = double(timer.nsecsElapsed()) / 1e6;
        });
        timer.start();
        model->select(qint64(id));
        while (painted < 0 && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QObject::disconnect(lines);
        QObject::disconnect(frame);
        return painted;
    }
};

void BM_SelectToPainted(benchmark::State& state)
{
    Window w;
    if (!w.root) {
        state.SkipWithError(("the meetings view did not load: " + w.error.toStdString()).c_str());
        return;
    }
    // Once each first: delegates compiled, glyph caches warm.
    w.select(w.shortMeeting);
    w.select(w.longMeeting);
    std::vector<double> toLong;
    std::vector<double> toShort;
    for (auto _ : state) {
        const double shortMs = w.select(w.shortMeeting);
        const double longMs = w.select(w.longMeeting);
        if (shortMs < 0 || longMs < 0) {
            state.SkipWithError("a selected meeting showed no frame");
            return;
        }
        toShort.push_back(shortMs);
        toLong.push_back(longMs);
        state.SetIterationTime(longMs / 1e3);
    }
    state.counters["long_p50_ms"] = percentile(toLong, 0.5);
    state.counters["long_p95_ms"] = percentile(toLong, 0.95);
    state.counters["short_p95_ms"] = percentile(toShort, 0.95);
    state.counters["target_long_p50_ms"] = kSelectTargetMs;
    state.counters["lines"] = kLines;
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

void BM_TranscriptScroll(benchmark::State& state)
{
    Window w;
    if (!w.root) {
        state.SkipWithError(("the meetings view did not load: " + w.error.toStdString()).c_str());
        return;
    }
    w.select(w.longMeeting);
    QQuickItem* list = w.transcript();
    if (!list || list->property("count").toInt() != kLines) {
        state.SkipWithError("the transcript does not hold every line");
        return;
    }
    const double top = list->property("contentY").toDouble();
    // Half a second of scrolling first.
    for (int i = 0; i < 30; ++i) {
        list->setProperty("contentY", top + i * kStep);
        w.waitForFrame();
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        for (int i = 0; i < 2 * kScrollFrames; ++i) {
            const int offset = i < kScrollFrames ? i : 2 * kScrollFrames - i;
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = threadCpuMs();
            list->setProperty("contentY", top + offset * kStep);
            if (!w.waitForFrame()) {
                state.SkipWithError("a scroll step showed no frame");
                return;
            }
            cpu.push_back(threadCpuMs() - cpuBefore);
            wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    reportFrames(state, wall, cpu, kFrameTargetMs);
}

void BM_HighlightTick(benchmark::State& state)
{
    Window w;
    if (!w.root) {
        state.SkipWithError(("the meetings view did not load: " + w.error.toStdString()).c_str());
        return;
    }
    w.select(w.longMeeting);
    w.player->arrive(kLines * 3.0);
    w.model->player()->load();
    double position = 0;
    std::vector<double> ticks;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        position += 0.25;
        if (position > kLines * 3.0)
            position = 0;
        w.model->player()->seekTo(position);
        ticks.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["tick_p50_ms"] = percentile(ticks, 0.5);
    state.counters["tick_p95_ms"] = percentile(ticks, 0.95);
    state.counters["target_tick_p50_ms"] = kTickTargetMs;
    state.counters["playing_row"] = w.view ? w.view->lines()->playingRow() : -1;
}

} // namespace

BENCHMARK(BM_SelectToPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TranscriptScroll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HighlightTick)->Unit(benchmark::kMicrosecond)->Iterations(2000);

int main(int argc, char** argv)
{
    const auto display = startQuickDisplay("bench_meetings_view");
    QGuiApplication app(argc, argv);
    ds::registerBundledFonts();
    ds::useControlStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
