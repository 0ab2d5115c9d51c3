// The note window, from the remember shortcut's hand-off (the model pointed
// at the stored moment, the window asked to show) to its field holding the
// keys with a frame on screen (target 100 ms):
//
//   first open       the window built from its view on the application's
//                    engine, the engine already made;
//   later opens      the kept window shown again, its note read off the
//                    main thread from a real keyed store.
//
// The window uses the software scene graph on a private Xvfb (offscreen when
// Xvfb is missing). Figures are printed, never asserted.
#include "QuickBench.h"
#include "support/XvfbSession.h"

#include "app/NoteServices.h"
#include "app/WindowManager.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "common/SecureBytes.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

struct NoteWindow {
    NoteWindow()
    {
        qputenv("TAVRIK_DATA_DIR", folder.path().toUtf8());
        SecureBytes key(32);
        std::fill(key.data(), key.data() + key.size(), std::uint8_t(0x5a));
        db = std::make_shared<Database>(folder.filePath(QStringLiteral("tavrik.sqlite")), std::move(key));
        CaptureRecord record;
        record.capturedAt = QDateTime::currentDateTimeUtc();
        record.bundleID = QStringLiteral("org.gnome.texteditor");
        record.appName = QStringLiteral("Text Editor");
        record.text = QStringLiteral("a remembered screen");
        id = db->captures().insertCapture({record}).front();
        db->captures().setNote(id, QStringLiteral("Ask Dana about the invoice numbers"));
        windows.engine();
    }

    // Milliseconds from the hand-off to the field focused and painted (-1: never).
    double open()
    {
        QElapsedTimer timer;
        double painted = -1;
        QMetaObject::Connection frame;
        const auto focused = [this] {
            QQuickWindow* window = windows.window(WindowManager::Kind::note);
            return window && window->activeFocusItem() && window->activeFocusItem()->objectName() == QLatin1String("noteField");
        };
        const auto watch = [&] {
            if (QQuickWindow* window = windows.window(WindowManager::Kind::note); window && !frame)
                frame = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
                    if (painted < 0 && focused())
                        painted = double(timer.nsecsElapsed()) / 1e6;
                });
        };
        watch();
        timer.start();
        NoteServices::show(windows, id, QStringLiteral("Text Editor"), QStringLiteral("Remembered this moment"), true, {});
        watch();
        while (painted < 0 && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QObject::disconnect(frame);
        return painted;
    }

    void close()
    {
        windows.close(WindowManager::Kind::note);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QTemporaryDir folder;
    std::shared_ptr<Database> db;
    std::int64_t id = 0;
    WindowManager windows;
    NoteServices notes{{windows, [this] { return db; }}};
};

void BM_FirstOpenFocused(benchmark::State& state)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        NoteWindow note;
        const double cpuBefore = threadCpuMs();
        const double ms = note.open();
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(ms);
        state.SetIterationTime(std::max(ms, 0.0) / 1000);
    }
    reportFrames(state, wall, cpu, 100);
}
BENCHMARK(BM_FirstOpenFocused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LaterOpenFocused(benchmark::State& state)
{
    NoteWindow note;
    note.open();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        note.close();
        const double cpuBefore = threadCpuMs();
        const double ms = note.open();
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(ms);
        state.SetIterationTime(std::max(ms, 0.0) / 1000);
    }
    reportFrames(state, wall, cpu, 100);
}
BENCHMARK(BM_LaterOpenFocused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    const auto display = startQuickDisplay("bench_note");
    QGuiApplication app(argc, argv);
    ds::registerBundledFonts();
    ds::useControlStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
