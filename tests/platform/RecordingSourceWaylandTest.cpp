// Screen recordings on Wayland with the portal's monitors and PipeWire stood
// in for: what may be recorded, the area cut from a display's pictures (also
// from a scaled output's larger pictures), one frame per tick of the manual
// clock, and the end of a feed.
#include "platform/wayland/RecordingSourceWayland.h"

#include "common/Clock.h"
#include "platform/desktop/RecordingFrameConverter.h"
#include "support/RecordingCollector.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

#include <mutex>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// What the source's feeds were handed; the test plays PipeWire through it.
struct Feeds {
    std::mutex mutex;
    std::vector<std::uint32_t> opened;
    PipeWireVideoStream::Handlers handlers;
    bool stopped = false;

    void send(PixelBufferPtr pixels) { handlers.frame(PipeWireFrame{std::move(pixels), std::nullopt, std::chrono::steady_clock::now()}); }
};

class FakeFeed final : public VideoFeed {
public:
    explicit FakeFeed(std::shared_ptr<Feeds> feeds)
        : m_feeds(std::move(feeds))
    {
    }
    void start() override {}
    void stop() override
    {
        std::lock_guard lock(m_feeds->mutex);
        m_feeds->stopped = true;
    }

private:
    std::shared_ptr<Feeds> m_feeds;
};

// Left half white, right half black.
PixelBufferPtr halves(QSize size)
{
    auto pixels = std::make_shared<PixelBuffer>(size.width(), size.height());
    for (int y = 0; y < size.height(); ++y) {
        std::uint8_t* row = pixels->row(y);
        for (int x = 0; x < size.width(); ++x)
            std::memset(row + x * 4, x < size.width() / 2 ? 255 : 0, 4);
    }
    return pixels;
}

class RecordingSourceWaylandTest : public ::testing::Test {
protected:
    RecordingSourceWayland::Seams seams()
    {
        RecordingSourceWayland::Seams s;
        s.displays = [this] {
            if (displaysFail)
                throw ScreenCaptureError("The desktop did not allow screen recording.");
            return displays;
        };
        s.feed = [feeds = feeds](std::uint32_t display, PipeWireVideoStream::Handlers handlers) {
            std::lock_guard lock(feeds->mutex);
            feeds->opened.push_back(display);
            feeds->handlers = std::move(handlers);
            return std::make_unique<FakeFeed>(feeds);
        };
        return s;
    }

    std::unique_ptr<RecordingStream> record(const RecordingTarget& target, QSize output = {64, 36})
    {
        RecordingCapture capture;
        capture.outputSize = output;
        return source.start(target, capture, collected.sink(), collected.stopped());
    }

    static DisplayInfo display(std::uint32_t id, QRect frame)
    {
        DisplayInfo d;
        d.id = id;
        d.frame = frame;
        return d;
    }

    std::vector<DisplayInfo> displays{display(7, {0, 0, 1280, 720}), display(9, {1280, 0, 800, 600})};
    bool displaysFail = false;
    std::shared_ptr<Feeds> feeds = std::make_shared<Feeds>();
    ManualClock clock;
    RecordingSourceWayland source{seams(), clock};

    test::RecordingCollector collected;
};

TEST_F(RecordingSourceWaylandTest, AWindowCannotBeRecordedAndTheSentenceSaysWhatCan)
{
    EXPECT_FALSE(source.recordsWindows());
    RecordingTarget window;
    window.kind = RecordingTarget::Kind::window;
    window.window = 42;
    try {
        record(window);
        FAIL() << "a window target must fail";
    } catch (const ScreenCaptureError& e) {
        EXPECT_STREQ(e.what(), RecordingSourceWayland::kNoWindows);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("screen or an area")));
    }
    EXPECT_THROW(source.contentSize(window), ScreenCaptureError);
    EXPECT_TRUE(feeds->opened.empty()) << "nothing was opened for it";
}

TEST_F(RecordingSourceWaylandTest, ThePrimaryDisplayStandsForTheOneUnderThePointer)
{
    EXPECT_EQ(source.displayUnderPointer(), 7u);
    displaysFail = true;
    EXPECT_EQ(source.displayUnderPointer(), 0u) << "no display: none, not a throw";
}

TEST_F(RecordingSourceWaylandTest, SizesAndTargetsThatCannotBeRecorded)
{
    RecordingTarget area;
    area.kind = RecordingTarget::Kind::area;
    area.displayID = 9;
    area.area = QRect(700, 500, 300, 300); // reaches past the 800 x 600 display
    EXPECT_EQ(source.contentSize(area), QSize(100, 100));

    area.area = QRect(900, 0, 10, 10);
    EXPECT_THROW(record(area), ScreenCaptureError) << "an area off the display";
    RecordingTarget gone;
    gone.displayID = 3;
    EXPECT_THROW(record(gone), ScreenCaptureError) << "a display no longer shared";
    RecordingTarget whole;
    whole.displayID = 7;
    EXPECT_THROW(record(whole, {63, 36}), ScreenCaptureError) << "odd sides";
    EXPECT_TRUE(feeds->opened.empty());
}

TEST_F(RecordingSourceWaylandTest, AnAreaIsCutFromItsDisplaysPictures)
{
    struct Case {
        const char* name;
        QSize picture; // a scaled output sends more pixels than its logical size
        QRect area;
        int luma;
    };
    const Case cases[] = {
        {"left half: white", {1280, 720}, {100, 100, 320, 180}, 235},
        {"right half: black", {1280, 720}, {800, 400, 320, 180}, 16},
        {"scaled output, left half", {2560, 1440}, {100, 100, 320, 180}, 235},
        {"scaled output, right half", {2560, 1440}, {800, 400, 320, 180}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTarget target;
        target.kind = RecordingTarget::Kind::area;
        target.displayID = 7;
        target.area = c.area;
        collected.clear();
        auto stream = record(target);
        feeds->send(halves(c.picture));
        clock.advance(34ms);
        ASSERT_TRUE(waitUntil([&] { return collected.frameCount() == 1; }));
        const RecordingFrame& frame = *collected.last();
        ASSERT_EQ(frame.size, QSize(64, 36));
        // The area's shape is the output's: every pixel comes from one half.
        for (const std::uint8_t y : std::vector<std::uint8_t>(frame.nv12.begin(), frame.nv12.begin() + 64 * 36))
            ASSERT_NEAR(y, c.luma, 2);
    }
}

TEST_F(RecordingSourceWaylandTest, TheNewestPictureOncePerTickAndQuietTicksCounted)
{
    RecordingTarget target;
    target.displayID = 9;
    auto stream = record(target, {80, 60});
    EXPECT_EQ(feeds->opened, std::vector<std::uint32_t>{9});

    clock.advance(34ms); // nothing yet
    feeds->send(halves({800, 600}));
    auto black = std::make_shared<PixelBuffer>(800, 600);
    std::memset(black->data(), 0, std::size_t(black->bytesPerRow()) * 600);
    feeds->send(black);
    clock.advance(34ms);
    ASSERT_TRUE(waitUntil([&] { return collected.frameCount() == 1; }));
    clock.advance(34ms * 3); // still screen
    EXPECT_EQ(stream->counts().frames, 1u);
    EXPECT_EQ(stream->counts().quietTicks, 4u);
    const RecordingFramePtr first = collected.frames().at(0);
    EXPECT_EQ(first->nv12[0], 16) << "the newer, black picture won";

    // The same conversion as every other source's.
    RecordingFrameConverter converter;
    const RecordingFramePtr expected =
        converter.convert({black->data(), black->bytesPerRow(), {800, 600}, PixelFormat::bgra}, {80, 60}, {});
    EXPECT_EQ(first->nv12, expected->nv12);
}

TEST_F(RecordingSourceWaylandTest, AFeedThatEndsIsReportedOnceAndStopSilencesIt)
{
    RecordingTarget target;
    target.displayID = 7;
    auto stream = record(target);
    feeds->handlers.ended(QStringLiteral("The display is no longer connected."));
    feeds->handlers.ended(QStringLiteral("again"));
    ASSERT_TRUE(waitUntil([&] { return !collected.stops().empty(); }));
    feeds->send(halves({1280, 720}));
    clock.advance(100ms);
    stream->stop();
    EXPECT_EQ(collected.stops(), std::vector<QString>{QStringLiteral("The display is no longer connected.")});
    EXPECT_EQ(collected.frameCount(), 0u) << "no frame after the end";
    EXPECT_TRUE(feeds->stopped);

    // Stopped before the end: no report.
    collected.clear();
    auto second = record(target);
    second->stop();
    feeds->handlers.ended(QStringLiteral("late"));
    EXPECT_TRUE(collected.stops().empty());
}

} // namespace
} // namespace tavrik
