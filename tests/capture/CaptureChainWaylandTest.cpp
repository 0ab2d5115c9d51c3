// The capture chain on the private Wayland desktop (tests/support/with-wayland):
// the real ScreenCast portal on headless sway, frames and their damage from
// PipeWire, the capture service's streams and frame intake, here ending in a
// test processor.
#include "capture/CaptureMetrics.h"
#include "capture/CaptureService.h"
#include "capture/FramePipeline.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "platform/wayland/ScreenCastPortal.h"
#include "platform/wayland/ScreenSourceWayland.h"
#include "support/StillWindowChanges.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::TestWindow;
using test::waitUntil;
using Status = CaptureService::Status;

class CaptureChainWaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TAVRIK_WAYLAND_SESSION"))
            GTEST_SKIP() << "needs tests/support/with-wayland";
        pipeline.setProcessor([this](const CapturedFrame& frame) {
            std::lock_guard lock(mutex);
            frames.push_back(frame);
            return FramePipeline::RetryAfter();
        });
    }

    void TearDown() override
    {
        if (service)
            service->stop();
        service.reset();
        source.reset();
    }

    void startCapture(bool allDisplays)
    {
        source->setCapturesAllDisplays(allDisplays);
        service->setCaptureAllDisplays(allDisplays);
        service->setDesiredIntent(CaptureIntent::running(1.0));
        service->apply();
        // A first start the desktop was not ready for is retried on the clock.
        ASSERT_TRUE(waitUntil(
            [&] {
                clock.advance(1s);
                return service->status() == Status::running(1.0);
            },
            30s))
            << service->status().message().toStdString();
    }

    // Real frames come on PipeWire's thread; the clock moves on meanwhile so a
    // frame held for the interval's end is let through.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds window)
    {
        return waitUntil(
            [&] {
                clock.advance(1s);
                pipeline.processingQueue().waitUntilIdle();
                return done && done();
            },
            window);
    }
    // Until the picture holds still (the compositor may still draw): no frame
    // for a second and a half, or after the first such spell only frames the
    // intake let go (a loaded desktop has been seen to keep sending frames
    // for half a minute).
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            const CaptureCounters before = metrics.counters();
            pump({}, 1500ms);
            const CaptureCounters after = metrics.counters();
            if (after.received == before.received || (i > 0 && after.kept == before.kept))
                return;
        }
        const CaptureCounters c = metrics.counters();
        ADD_FAILURE() << "the screen never settled: " << c.received << " frames, " << c.kept << " kept, " << c.droppedSimilar
                      << " similar, " << c.droppedTinyChange << " tiny";
    }
    std::vector<CapturedFrame> takeFrames()
    {
        pipeline.processingQueue().waitUntilIdle();
        std::lock_guard lock(mutex);
        return std::exchange(frames, {});
    }

    ManualClock clock;
    SecretStoreLibsecret secrets{10'000ms};
    std::shared_ptr<ScreenCastPortal> portal = std::make_shared<ScreenCastPortal>(secrets, clock);
    std::mutex mutex;
    std::vector<CapturedFrame> frames;
    CaptureMetrics metrics{clock};
    FramePipeline pipeline{metrics};
    std::unique_ptr<ScreenSourceWayland> source = std::make_unique<ScreenSourceWayland>(portal, clock);
    std::unique_ptr<CaptureService> service = std::make_unique<CaptureService>(metrics, pipeline, *source, clock);
};

// The intake's table on the compositor's own damage: a line typed into a
// still window is kept, a blinking cursor is not.
TEST_F(CaptureChainWaylandTest, ATypedLineIsKeptAndABlinkingCursorIsNot)
{
    const QColor grey(test::kStillWindowGrey, test::kStillWindowGrey, test::kStillWindowGrey);
    const QColor ink(test::kStrokeGrey, test::kStrokeGrey, test::kStrokeGrey);
    TestWindow::Options options;
    options.wayland = true; // the whole output, so window pixels are picture pixels
    options.color = grey;
    auto still = TestWindow::open(options);
    ASSERT_TRUE(still);
    ASSERT_NO_FATAL_FAILURE(startCapture(false));
    ASSERT_TRUE(pump([&] { return metrics.counters().kept > 0; }, 20s)) << "no first frame";

    for (const test::StillWindowChange& c : test::kStillWindowChanges) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(still->fill(grey));
        settle();
        const CaptureCounters before = metrics.counters();
        ASSERT_TRUE(still->fillStrokes(ink, c.strokes));
        ASSERT_TRUE(pump([&] { return metrics.counters().received > before.received; }, 10s)) << "the change brought no frame";
        settle();
        const CaptureCounters after = metrics.counters();
        EXPECT_EQ(after.kept - before.kept, c.kept ? 1 : 0)
            << after.received - before.received << " frames, " << after.droppedSimilar - before.droppedSimilar << " similar, "
            << after.droppedTinyChange - before.droppedTinyChange << " tiny";
    }
}

// With "capture all displays" every display the portal shares is captured,
// and its frames name it: the main display's as 0, each other one by its id
// and place, the same ids after the session starts over.
//
// What the portal shares here: xdg-desktop-portal-wlr gives one output per
// session whatever `multiple` says (its chooser picks a single output; with
// `chooser_type=none`, the configured `output_name`), so on this desktop only
// HEADLESS-1 is granted and no second stream exists to capture. The test
// holds the chain to what was granted, which is every output on a portal that
// shares them all; two streams with their own ids are covered against the
// stand-in portal in tests/platform/ScreenSourceWaylandTest.
TEST_F(CaptureChainWaylandTest, WithAllDisplaysEachGrantedOutputsFramesCarryItsOwnDisplayID)
{
    if (qEnvironmentVariable("TAVRIK_WAYLAND_OUTPUTS") != u"2")
        GTEST_SKIP() << "runs on the two-output desktop (TAVRIK_WAYLAND_OUTPUTS=2)";
    const std::vector<QRect> outputs{QRect(0, 0, 1280, 720), QRect(1280, 0, 1280, 720)}; // HEADLESS-1, HEADLESS-2

    source->setCapturesAllDisplays(true);
    const std::vector<DisplayInfo> displays = source->displays();
    ASSERT_FALSE(displays.empty());
    ASSERT_EQ(displays.size(), portal->streams().size());
    std::set<std::uint32_t> ids;
    for (const DisplayInfo& d : displays) {
        EXPECT_NE(std::find(outputs.begin(), outputs.end(), d.frame), outputs.end()) << "not an output's place and size";
        ids.insert(d.id);
    }
    EXPECT_EQ(ids.size(), displays.size()) << "each display its own id";
    RecordProperty("grantedOutputs", int(displays.size()));

    ASSERT_NO_FATAL_FAILURE(startCapture(true));
    const auto seen = [&](std::set<std::uint32_t>& frameIDs) {
        for (const CapturedFrame& f : takeFrames()) {
            frameIDs.insert(f.displayID);
            if (f.displayID != 0) {
                const auto d = std::find_if(displays.begin(), displays.end(), [&](const DisplayInfo& x) { return x.id == f.displayID; });
                EXPECT_TRUE(d != displays.end() && f.displayBounds == QRectF(d->frame)) << f.displayID;
            }
        }
        return frameIDs.size() == displays.size();
    };
    std::set<std::uint32_t> frameIDs;
    ASSERT_TRUE(pump([&] { return seen(frameIDs); }, 20s)) << frameIDs.size() << " of " << displays.size() << " displays sent frames";
    EXPECT_TRUE(frameIDs.count(0)) << "the main display's frames";

    // The session starts over (a new portal session, new PipeWire nodes):
    // the displays keep their ids.
    service->stop();
    portal->close();
    const std::vector<DisplayInfo> again = source->displays();
    ASSERT_EQ(again.size(), displays.size());
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].id, displays[i].id);
}

} // namespace
} // namespace tavrik
