// Screen recordings on the private Wayland desktop: the real ScreenCast
// portal on headless sway, its choice in the real keyring, frames from
// PipeWire, ticks from the manual clock.
#include "platform/wayland/RecordingSourceWayland.h"

#include "common/Clock.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "platform/wayland/ScreenCastPortal.h"
#include "support/RecordingCollector.h"
#include "support/XvfbSession.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

class RecordingSourceWaylandDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TAVRIK_WAYLAND_SESSION"))
            GTEST_SKIP() << "needs tests/support/with-wayland";
    }

    RecordingSourceWayland::Seams seams()
    {
        return RecordingSourceWayland::portalSeams(live, [this] {
            ++ownSessions;
            own = std::make_shared<ScreenCastPortal>(secrets, clock);
            return own;
        });
    }

    // Records the first display for about a second of real time, the clock
    // ticking along at the capture's interval.
    void recordASecond(RecordingSourceWayland& source)
    {
        const std::vector<DisplayInfo> displays = source.displays();
        ASSERT_FALSE(displays.empty());
        EXPECT_EQ(displays[0].frame.size(), QSize(1280, 720)) << "HEADLESS-1";
        RecordingTarget target;
        target.displayID = source.displayUnderPointer();
        ASSERT_EQ(target.displayID, displays[0].id);
        ASSERT_EQ(source.contentSize(target), QSize(1280, 720));

        RecordingCapture capture;
        capture.outputSize = QSize(1280, 720);
        auto stream = source.start(target, capture, collected.sink(), collected.stopped());
        // The desktop sends a picture when the screen changes: repaint the
        // output's background in a colour of its own for each recording.
        static int repaints = 0;
        const int rgb = 0x203040 + 0x101010 * (++repaints % 8);
        const QString colour = QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
        // Its luma in BT.709 video range, as the frames carry it.
        const int luma = int(std::lround(16 + 219 * (0.2126 * (rgb >> 16) + 0.7152 * ((rgb >> 8) & 0xff) + 0.0722 * (rgb & 0xff)) / 255));
        QProcess::execute(
            QStringLiteral("swaymsg"),
            {QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("background"), colour, QStringLiteral("solid_color")});
        QElapsedTimer elapsed;
        elapsed.start();
        test::waitUntil(
            [&] {
                clock.advance(34ms);
                return elapsed.hasExpired(1000);
            },
            5s);
        // The repainted screen may take a moment longer to come through.
        const auto centreLuma = [](const RecordingFrame& frame) { return int(frame.nv12[std::size_t(360) * 1280 + 640]); };
        test::waitUntil(
            [&] {
                clock.advance(34ms);
                const RecordingFramePtr last = collected.last();
                return last && std::abs(centreLuma(*last) - luma) <= 3;
            },
            10s);
        stream->stop();
        const std::vector<RecordingFramePtr> frames = collected.frames();
        const std::vector<QString> stops = collected.stops();
        ASSERT_FALSE(frames.empty()) << (stops.empty() ? std::string("no frame") : stops[0].toStdString());
        EXPECT_TRUE(stops.empty());
        for (const RecordingFramePtr& frame : frames) {
            EXPECT_EQ(frame->size, QSize(1280, 720));
            EXPECT_EQ(frame->nv12.size(), std::size_t(1280 * 720 * 3 / 2));
        }
        EXPECT_NEAR(centreLuma(*frames.back()), luma, 3) << "the screen's new background";
        EXPECT_EQ(stream->counts().frames, frames.size());
    }

    SecretStoreLibsecret secrets{10'000ms};
    ManualClock clock;
    std::shared_ptr<ScreenCastPortal> live = std::make_shared<ScreenCastPortal>(secrets, clock);
    int ownSessions = 0;
    std::shared_ptr<ScreenCastPortal> own;
    test::RecordingCollector collected;
};

TEST_F(RecordingSourceWaylandDesktopTest, WithCaptureOffTheRecorderOpensItsOwnSession)
{
    RecordingSourceWayland source(seams(), clock);
    recordASecond(source);
    EXPECT_EQ(ownSessions, 1);
    EXPECT_FALSE(live->isOpen());
    // The screen is not left shared: after the recording, nor after a look
    // at the monitors with no recording to follow.
    EXPECT_TRUE(test::waitUntil([&] { return !own->isOpen(); }));
    EXPECT_FALSE(source.displays().empty());
    EXPECT_TRUE(own->isOpen());
    EXPECT_TRUE(test::waitUntil([&] { return !own->isOpen(); }));
}

TEST_F(RecordingSourceWaylandDesktopTest, WhileCaptureRunsItsSessionIsRecordedWithoutAnother)
{
    live->open(false);
    ASSERT_TRUE(live->isOpen());
    RecordingSourceWayland source(seams(), clock);
    recordASecond(source);
    EXPECT_EQ(ownSessions, 0);
    EXPECT_TRUE(live->isOpen()) << "the capture's session is left as it was";
}

} // namespace
} // namespace tavrik
