// The note window, from the remember shortcut's hand-off (the model pointed
// at the stored moment, the window asked to show) to its field holding the
// keys with a frame on screen (target 100 ms):
//
//   first open       the window built from its view on the application's
//                    engine, the engine already made;
//   later opens      the kept window shown again, its note read off the
//                    main thread from a real keyed store.
//
//   remember key     from the remember shortcut (the request) to the same
//                    field focused on screen, the moment read from a
//                    1920x1080 desktop picture by the accurate recognition:
//                    arg 0 shows the window once the moment is stored (as it
//                    was), arg 1 as soon as the picture is taken (target
//                    300 ms). The shell's wiring is the application's, copied.
//
// The window uses the software scene graph on a private Xvfb (offscreen when
// Xvfb is missing). Figures are printed, never asserted.
#include "QuickBench.h"
#include "support/XvfbSession.h"

#include "app/NoteServices.h"
#include "capture/OCRTextReader.h"
#include "capture/RememberNow.h"
#include "capture/WindowContext.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/atspi/AccessibilitySwitch.h"
#include "platform/desktop/WindowList.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "app/WindowManager.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "common/SecureBytes.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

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

// The desktop picture the recognition reads, as the X11 grab hands it over.
class PictureScreenshot final : public Screenshot {
public:
    explicit PictureScreenshot(const QImage& image)
        : m_image(image.convertToFormat(QImage::Format_ARGB32))
    {
    }
    bool ready() const { return !m_image.isNull(); }
    ScreenshotImage grabDisplayUnderPointer(const ScreenshotExclusions&) override
    {
        auto pixels = std::make_shared<PixelBuffer>(m_image.width(), m_image.height());
        for (int y = 0; y < m_image.height(); ++y)
            std::memcpy(pixels->row(y), m_image.constScanLine(y), std::size_t(m_image.width()) * 4);
        return {pixels, QRect(QPoint(0, 0), m_image.size()), 0};
    }

private:
    QImage m_image;
};

void BM_RememberKeyToNoteWindow(benchmark::State& state)
{
    const bool onPicture = state.range(0) != 0;
    auto screenshot = std::make_shared<PictureScreenshot>(QImage(QStringLiteral(TAVRIK_WINDOW_PICTURES_DIR "/desktop-1080p.png")));
    const std::shared_ptr<TextRecognizerTesseract> engine = TextRecognizerTesseract::shared();
    if (!screenshot->ready() || !engine) {
        state.SkipWithError("no desktop picture or no recognition engine");
        return;
    }
    NoteWindow note;
    auto windows = std::make_shared<WindowListFake>();
    windows->setActiveWindow(
        DesktopWindow{1, 7, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), QStringLiteral("notes.txt"), QRect(0, 0, 800, 600), 0});
    RememberNow::Inputs inputs;
    inputs.contextProvider =
        std::make_shared<ContextProvider>(windows, std::make_shared<AccessibilityFake>(), std::make_shared<AccessibilitySwitchFake>(), 1);
    inputs.database = note.db;
    inputs.frameStore = [](std::uint32_t) -> FrameStore* { return nullptr; };

    bool stored = false;
    QHash<std::uint64_t, std::uint64_t> openings;
    RememberNow::Shell shell;
    shell.inputs = [&inputs] { return std::optional(inputs); };
    if (onPicture)
        shell.pictureTaken = [&](std::uint64_t request, const QString& app) {
            if (const std::optional<std::uint64_t> opening = NoteServices::showPending(note.windows, app, RememberNow::kNoteHeadline))
                openings.insert(request, *opening);
        };
    shell.stored = [&](const RememberNow::Stored& moment) {
        stored = true;
        if (openings.contains(moment.request))
            note.windows.noteModel()->attach(openings.take(moment.request), moment.id);
        else
            NoteServices::show(note.windows, moment.id, moment.appName, RememberNow::kNoteHeadline, true, {});
    };
    RememberNow remember(screenshot, std::make_shared<OCRTextReader>(engine), shell);
    note.open(); // the window built once, as after the first use

    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        note.close();
        stored = false;
        QElapsedTimer timer;
        double painted = -1;
        QQuickWindow* window = note.windows.window(WindowManager::Kind::note);
        const QMetaObject::Connection frame = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
            if (painted < 0 && window->isVisible() && window->activeFocusItem()
                && window->activeFocusItem()->objectName() == QLatin1String("noteField"))
                painted = double(timer.nsecsElapsed()) / 1e6;
        });
        const double cpuBefore = threadCpuMs();
        timer.start();
        remember.request();
        while ((painted < 0 || !stored) && timer.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QObject::disconnect(frame);
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(painted);
        state.SetIterationTime(std::max(painted, 0.0) / 1000);
    }
    reportFrames(state, wall, cpu, 300);
}
BENCHMARK(BM_RememberKeyToNoteWindow)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
