// The capture chain on a real X server: the activity monitor (its session
// signals from stand-in services on a private bus), the capture service with
// X11 streams, frame intake and the pipeline, here ending in a test processor.
#include "capture/ActivityMonitor.h"
#include "capture/CaptureMetrics.h"
#include "capture/CaptureService.h"
#include "capture/FramePipeline.h"
#include "platform/PrivateBus.h"
#include "platform/identity/AppIdentity.h"
#include "platform/session/SessionSources.h"
#include "platform/x11/FrontAppSourceX11.h"
#include "platform/x11/IdleTimeSourceX11.h"
#include "platform/x11/ScreenSourceX11.h"
#include "platform/x11/WindowListX11.h"
#include "support/FakeSessionServices.h"
#include "support/StillWindowChanges.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>

#include <mutex>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::FakeSessionServices;
using test::TestWindow;
using test::waitUntil;
using test::XvfbSession;
using Status = CaptureService::Status;

QColor pixel(const PixelBuffer& b, QPoint p)
{
    const std::uint8_t* px = b.row(p.y()) + p.x() * 4;
    return QColor(px[2], px[1], px[0]);
}

class CaptureChainX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
        x = XvfbSession::start();
        if (!x->isRunning())
            GTEST_SKIP() << x->skipReason().toStdString();
        ASSERT_TRUE(busFolder.isValid());
        ASSERT_TRUE(bus.start(busFolder.path()));
        services = std::make_unique<FakeSessionServices>(bus.address());
        ASSERT_TRUE(services->isReady());
        // Locked at first: seeing the lock go proves the monitor listens.
        services->setLockedHint(true);

        window = open(QStringLiteral("plain-app"), QColor(90, 90, 90), QRect(200, 200, 400, 300));
        ASSERT_TRUE(window);

        pipeline.setProcessor([this](const CapturedFrame& frame) {
            std::lock_guard lock(mutex);
            frames.push_back(frame);
            return FramePipeline::RetryAfter();
        });
        source = std::make_unique<ScreenSourceX11>(clock, identity);
        service = std::make_unique<CaptureService>(metrics, pipeline, *source, clock);
        service->setWindowList(windows);

        ActivitySources sources;
        sources.sleep = makeSleepSource(bus.address());
        sources.screenLock = makeScreenLockSource(bus.address());
        sources.screenSaver = makeScreenSaverSource(bus.address());
        sources.lowPower = makeLowPowerSource(bus.address());
        sources.thermal = std::make_unique<ThermalSourceFake>();
        // Ninety idle seconds cannot pass on a real X server here; the real
        // idle source is tested on its own.
        sources.idle = std::make_unique<IdleTimeSourceFake>();
        sources.displayPower = std::make_unique<DisplayPowerSourceX11>();
        sources.frontApp = std::make_unique<FrontAppSourceX11>(identity);
        idle = static_cast<IdleTimeSourceFake*>(sources.idle.get());
        monitor = std::make_unique<ActivityMonitor>(std::move(sources), clock);
        // As the application state does: every new intent goes to the service.
        QObject::connect(monitor.get(), &ActivityMonitor::intentChanged, service.get(), [this](const CaptureIntent& intent) {
            service->setDesiredIntent(intent);
            service->apply();
        });
        monitor->start();
        monitor->setScreenRecordingGranted(true);
        monitor->setRecordingEnabled(true);
        ASSERT_TRUE(waitUntil([&] { return monitor->intent() == CaptureIntent::paused(PauseReason::screenLocked); }));
        // The hint is read after the monitor subscribed, so from here on every
        // change reaches it.
        const std::int64_t received = metrics.counters().received;
        services->setLockedHint(false);
        ASSERT_TRUE(waitUntil([&] { return service->status() == Status::running(1.0); }));
        // A stream delivers its first picture at once; let it land so that
        // each tick below accounts for exactly one sample.
        ASSERT_TRUE(waitUntil([&] { return metrics.counters().received > received; }));
        pipeline.processingQueue().waitUntilIdle();
    }

    void TearDown() override
    {
        if (service)
            service->stop();
        monitor.reset();
        service.reset();
        source.reset();
    }

    std::unique_ptr<TestWindow> open(const QString& wmClass, QColor color, QRect geometry)
    {
        TestWindow::Options o;
        o.wmClass = wmClass;
        o.color = color;
        o.geometry = geometry;
        return TestWindow::open(o);
    }

    // One second of capture: the stream grabs, the receiver decides, the
    // pipeline processes.
    void tick()
    {
        const std::int64_t before = metrics.counters().received;
        clock.advance(1s);
        if (service->status().kind() == Status::Kind::running) {
            EXPECT_TRUE(waitUntil([&] { return metrics.counters().received > before; }));
        }
        pipeline.processingQueue().waitUntilIdle();
    }
    // Ticks until a tick keeps nothing (the window manager may still draw).
    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            const std::int64_t kept = metrics.counters().kept;
            tick();
            if (metrics.counters().kept == kept)
                return;
        }
        ADD_FAILURE() << "the screen never settled";
    }
    std::size_t frameCount()
    {
        pipeline.processingQueue().waitUntilIdle();
        std::lock_guard lock(mutex);
        return frames.size();
    }
    CapturedFrame lastFrame()
    {
        std::lock_guard lock(mutex);
        return frames.back();
    }

    std::unique_ptr<XvfbSession> x;
    QTemporaryDir busFolder;
    PrivateBus bus;
    std::unique_ptr<FakeSessionServices> services;
    std::unique_ptr<TestWindow> window;

    ManualClock clock;
    std::shared_ptr<const AppIdentity> identity =
        std::make_shared<const AppIdentity>(std::make_shared<const DesktopEntryIndex>(QStringList{}));
    std::mutex mutex;
    std::vector<CapturedFrame> frames;
    CaptureMetrics metrics{clock};
    FramePipeline pipeline{metrics};
    std::shared_ptr<WindowListX11> windows = std::make_shared<WindowListX11>(identity);
    std::unique_ptr<ScreenSourceX11> source;
    std::unique_ptr<CaptureService> service;
    std::unique_ptr<ActivityMonitor> monitor;
    IdleTimeSourceFake* idle = nullptr;
};

TEST_F(CaptureChainX11Test, OnlyRealChangesReachTheProcessor)
{
    settle();
    const std::size_t settled = frameCount();
    ASSERT_GE(settled, 1u);

    // An unchanged screen: the stream reports idle, nothing is processed.
    const std::int64_t idleBefore = metrics.counters().droppedIdle;
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(frameCount(), settled);
    EXPECT_EQ(metrics.counters().droppedIdle, idleBefore + 5);

    // 10 x 10 pixels of 1920 x 1080: under 0.2 %, dropped.
    ASSERT_TRUE(window->fillRect(Qt::white, QRect(20, 20, 10, 10)));
    tick();
    EXPECT_EQ(metrics.counters().droppedTinyChange, 1);
    EXPECT_EQ(frameCount(), settled);

    // The whole window changes: kept and processed, with the new picture.
    ASSERT_TRUE(window->fill(QColor(30, 160, 30)));
    tick();
    ASSERT_EQ(frameCount(), settled + 1);
    const CapturedFrame frame = lastFrame();
    EXPECT_EQ(frame.displayID, 0u);
    EXPECT_EQ(frame.capturedAt, clock.now());
    EXPECT_FALSE(frame.dirtyRects.empty());
    EXPECT_EQ(pixel(*frame.pixelBuffer, window->geometry().center()), QColor(30, 160, 30));
}

// Each kept frame carries the window list of the moment it was kept, so that
// an Alt+Tab before its turn comes cannot change whose pixels it holds; while
// the windows stay as they were, frames share one list.
TEST_F(CaptureChainX11Test, KeptFramesCarryTheWindowsOfTheirMoment)
{
    auto other = open(QStringLiteral("other-app"), QColor(40, 40, 160), QRect(900, 300, 400, 300));
    ASSERT_TRUE(other);
    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->windowID()}));
    ASSERT_TRUE(waitUntil([&] {
        const auto active = windows->activeWindow();
        return active && active->pid == window->pid();
    }));
    settle();
    ASSERT_TRUE(window->fill(QColor(30, 160, 30)));
    tick();
    ASSERT_TRUE(window->fill(QColor(160, 30, 30)));
    tick();
    const std::size_t count = frameCount();
    ASSERT_GE(count, 2u);
    std::vector<CapturedFrame> before;
    {
        std::lock_guard lock(mutex);
        before.assign(frames.end() - 2, frames.end());
    }
    ASSERT_TRUE(before[0].windows && before[1].windows);
    ASSERT_TRUE(before[1].windows->active);
    EXPECT_EQ(before[1].windows->active->pid, window->pid());
    EXPECT_EQ(before[0].windows, before[1].windows) << "nothing moved: one list for both";

    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), other->windowID()}));
    ASSERT_TRUE(waitUntil([&] {
        const auto active = windows->activeWindow();
        return active && active->pid == other->pid();
    }));
    ASSERT_TRUE(other->fill(QColor(200, 200, 40)));
    tick();
    ASSERT_GT(frameCount(), count);
    const CapturedFrame after = lastFrame();
    ASSERT_TRUE(after.windows && after.windows->active);
    EXPECT_EQ(after.windows->active->pid, other->pid());
    EXPECT_EQ(before[1].windows->active->pid, window->pid()) << "an earlier frame keeps its own list";
}

TEST_F(CaptureChainX11Test, ExcludedWindowsAreBlackInProcessedFrames)
{
    auto secret = open(QStringLiteral("secret-app"), QColor(200, 40, 40), QRect(900, 300, 400, 300));
    ASSERT_TRUE(secret);
    // Keep the plain window in front: an excluded app in front pauses capture altogether.
    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->windowID()}));
    service->setExcludedBundleIDs({QStringLiteral("secret-app")});
    settle();
    ASSERT_TRUE(secret->fill(QColor(220, 60, 60)));
    ASSERT_TRUE(window->fill(QColor(60, 60, 220)));
    tick();
    const CapturedFrame frame = lastFrame();
    ASSERT_TRUE(frame.pixelBuffer);
    EXPECT_EQ(pixel(*frame.pixelBuffer, window->geometry().center()), QColor(60, 60, 220));
    const QRect area = secret->geometry();
    for (QPoint p : {area.center(), area.topLeft(), area.bottomRight(), area.topLeft() - QPoint(0, 10)})
        EXPECT_EQ(pixel(*frame.pixelBuffer, p), QColor(Qt::black)) << p.x() << "," << p.y();
}

// The intake's table on the X server's own damage: a line typed into a
// still window is kept, a blinking cursor is not.
TEST_F(CaptureChainX11Test, ATypedLineIsKeptAndABlinkingCursorIsNot)
{
    const QColor grey(test::kStillWindowGrey, test::kStillWindowGrey, test::kStillWindowGrey);
    const QColor ink(test::kStrokeGrey, test::kStrokeGrey, test::kStrokeGrey);
    auto still = open(QStringLiteral("still-app"), grey, QRect(0, 0, 1100, 760));
    ASSERT_TRUE(still);
    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), still->windowID()}));
    for (const test::StillWindowChange& c : test::kStillWindowChanges) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(still->geometry().contains(c.strokes));
        ASSERT_TRUE(still->fill(grey));
        settle();
        const std::int64_t kept = metrics.counters().kept;
        ASSERT_TRUE(still->fillStrokes(ink, c.strokes.translated(-still->geometry().topLeft())));
        tick();
        EXPECT_EQ(metrics.counters().kept - kept, c.kept ? 1 : 0);
    }
}

TEST_F(CaptureChainX11Test, SessionSignalsPauseAndResumeCapture)
{
    const struct {
        const char* name;
        std::function<void(bool)> set;
        PauseReason reason;
    } cases[] = {
        {"screen lock", [&](bool on) { on ? services->lockSignal() : services->unlockSignal(); }, PauseReason::screenLocked},
        {"locked hint", [&](bool on) { services->setLockedHint(on); }, PauseReason::screenLocked},
        {"sleep", [&](bool on) { services->prepareForSleep(on); }, PauseReason::asleep},
        {"screen saver", [&](bool on) { services->setScreenSaverActive(on); }, PauseReason::screenSaver},
        {"blanked screen",
         [&](bool on) {
             ASSERT_TRUE(x->run(QStringLiteral("xset"), {QStringLiteral("s"), on ? QStringLiteral("activate") : QStringLiteral("reset")}));
             clock.advance(3s); // the next poll
         },
         PauseReason::displaysAsleep},
        {"idle",
         [&](bool on) {
             idle->setIdleSeconds(on ? 95.0 : 0.5);
             clock.advance(3s);
         },
         PauseReason::idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(true);
        ASSERT_TRUE(waitUntil([&] { return service->status() == Status::stopped(); }));
        EXPECT_EQ(monitor->intent(), CaptureIntent::paused(c.reason));
        const std::int64_t received = metrics.counters().received;
        clock.advance(5s);
        EXPECT_EQ(metrics.counters().received, received); // no stream, no frames
        c.set(false);
        ASSERT_TRUE(waitUntil([&] { return service->status() == Status::running(1.0); }));
    }
    services->setPowerProfile(QStringLiteral("power-saver"));
    EXPECT_TRUE(waitUntil([&] { return service->status() == Status::running(2.0); }));
}

TEST_F(CaptureChainX11Test, MonitorChangesRestartOnThePrimaryMonitor)
{
    EXPECT_EQ(service->captureSize(), QSizeF(1920, 1080));
    const std::int64_t starts = metrics.counters().streamStarts;
    ASSERT_TRUE(x->setMonitors(
        {{QStringLiteral("right"), QRect(960, 0, 960, 1080), false}, {QStringLiteral("left"), QRect(0, 0, 960, 1080), true}}));
    ASSERT_TRUE(waitUntil([&] { return service->captureSize() == QSizeF(960, 1080); }));
    EXPECT_EQ(service->status(), Status::running(1.0));
    EXPECT_EQ(metrics.counters().streamStarts, starts + 1);
    tick();
    // The restarted stream's frame may still be on its way to the processor
    // when the tick's own frame was counted.
    EXPECT_TRUE(waitUntil([&] { return lastFrame().pixelBuffer->width() == 960; })) << lastFrame().pixelBuffer->width();
}

} // namespace
} // namespace tavrik
