// Screen recordings against a real X server: Xvfb with openbox, two monitors
// made with xrandr, windows in helper processes, xcompmgr as compositing
// manager. Frames are read back from NV12 (BT.709, video range).
#include "platform/identity/AppIdentity.h"
#include "platform/x11/RecordingSourceX11.h"
#include "platform/x11/X11WindowPixels.h"
#include "support/RecordingCollector.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::TestWindow;
using test::waitUntil;
using test::XvfbSession;

// The colour of one pixel of an NV12 frame, through the BT.709 video-range
// matrix.
QColor colourAt(const RecordingFrame& frame, QPoint p)
{
    const int w = frame.size.width();
    const double y = frame.nv12[std::size_t(p.y()) * w + p.x()] - 16.0;
    const std::uint8_t* uv = frame.nv12.data() + std::size_t(w) * frame.size.height() + std::size_t(p.y() / 2) * w + (p.x() & ~1);
    const double cb = uv[0] - 128.0;
    const double cr = uv[1] - 128.0;
    const auto channel = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    return QColor(channel(1.164 * y + 1.793 * cr), channel(1.164 * y - 0.213 * cb - 0.533 * cr), channel(1.164 * y + 2.112 * cb));
}

// Chroma is shared by 2 x 2 pixels and the conversion rounds: a few steps off.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 && std::abs(a.blue() - b.blue()) <= 12;
}

std::string describe(QColor c)
{
    return c.name().toStdString();
}

class RecordingSourceX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = XvfbSession::start();
        if (!x->isRunning())
            GTEST_SKIP() << x->skipReason().toStdString();
        pointerTo(QPoint(5, 5));
    }

    std::unique_ptr<TestWindow> window(const QString& wmClass, QColor color, QRect geometry)
    {
        auto w = TestWindow::open({wmClass, wmClass, color, geometry});
        EXPECT_TRUE(w) << "the test window did not come up";
        return w;
    }

    bool twoMonitors()
    {
        return x->setMonitors(
            {{QStringLiteral("left"), QRect(0, 0, 960, 1080), true}, {QStringLiteral("right"), QRect(960, 0, 960, 1080), false}});
    }

    void pointerTo(QPoint p)
    {
        ASSERT_TRUE(x->run(QStringLiteral("xdotool"),
                           {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y())}));
    }

    std::unique_ptr<RecordingStream> record(const RecordingTarget& target, QSize size, QSet<QString> excluded = {})
    {
        RecordingCapture capture;
        capture.outputSize = size;
        capture.excludedAppIDs = std::move(excluded);
        capture.interval = 5ms; // real ticks; short, so a test waits little
        return source.start(target, capture, collected.sink(), collected.stopped());
    }

    // Waits until the latest frame shows these colours at these points: the
    // window manager and the windows may still be drawing.
    RecordingFramePtr frameShowing(const std::vector<std::pair<QPoint, QColor>>& expected)
    {
        RecordingFramePtr frame;
        const bool shown = waitUntil([&] {
            frame = collected.last();
            return frame
                && std::all_of(expected.begin(), expected.end(), [&](const auto& e) { return near(colourAt(*frame, e.first), e.second); });
        });
        for (const auto& [p, colour] : expected) {
            EXPECT_TRUE(shown) << "at " << p.x() << "," << p.y() << ": " << (frame ? describe(colourAt(*frame, p)) : "no frame")
                               << ", expected " << describe(colour);
        }
        return frame;
    }
    RecordingFramePtr frameShowing(QPoint p, QColor colour) { return frameShowing({{p, colour}}); }

    // Waits until `ticks` ticks in a row passed without a frame.
    bool quietFor(RecordingStream& stream, std::uint64_t ticks)
    {
        RecordingStreamCounts mark = stream.counts();
        return waitUntil([&] {
            const RecordingStreamCounts now = stream.counts();
            if (now.frames != mark.frames)
                mark = now;
            return now.quietTicks - mark.quietTicks >= ticks;
        });
    }

    std::unique_ptr<XvfbSession> x;
    std::shared_ptr<const AppIdentity> identity =
        std::make_shared<const AppIdentity>(std::make_shared<const DesktopEntryIndex>(QStringList{}));
    RecordingSourceX11 source{identity};
    test::RecordingCollector collected;
};

TEST_F(RecordingSourceX11Test, DisplayUnderPointerAndContentSizes)
{
    ASSERT_TRUE(twoMonitors());
    const auto displays = source.displays();
    ASSERT_EQ(displays.size(), 2u);
    pointerTo(QPoint(1500, 500));
    EXPECT_EQ(source.displayUnderPointer(), displays[1].id);
    pointerTo(QPoint(100, 900));
    EXPECT_EQ(source.displayUnderPointer(), displays[0].id);

    auto w = window(QStringLiteral("plain-app"), Qt::white, QRect(200, 200, 320, 240));
    ASSERT_TRUE(w);
    using Kind = RecordingTarget::Kind;
    const struct {
        const char* what;
        RecordingTarget target;
        QSize size;
    } cases[] = {
        {"a display", {Kind::display, displays[1].id, {}, 0}, QSize(960, 1080)},
        {"an area", {Kind::area, displays[1].id, QRect(100, 50, 300, 200), 0}, QSize(300, 200)},
        {"an area past the monitor's edge", {Kind::area, displays[1].id, QRect(900, 1000, 200, 200), 0}, QSize(60, 80)},
        {"a window's client area", {Kind::window, 0, {}, w->windowID().toUInt()}, w->geometry().size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(source.contentSize(c.target), c.size);
    }

    EXPECT_THROW(source.contentSize({Kind::display, 12345, {}, 0}), ScreenCaptureError);
    EXPECT_THROW(source.contentSize({Kind::area, displays[1].id, QRect(2000, 0, 100, 100), 0}), ScreenCaptureError);
    const std::uint32_t gone = w->windowID().toUInt();
    w.reset();
    EXPECT_THROW(source.contentSize({Kind::window, 0, {}, gone}), ScreenCaptureError);
}

TEST_F(RecordingSourceX11Test, DisplayAndAreaOfTheSecondMonitorUntilItGoes)
{
    ASSERT_TRUE(twoMonitors());
    auto w = window(QStringLiteral("paint-app"), Qt::yellow, QRect(1200, 300, 300, 300));
    ASSERT_TRUE(w);
    const QRect client = w->geometry();
    const DisplayInfo right = source.displays()[1];

    {
        auto stream = record({RecordingTarget::Kind::display, right.id, {}, 0}, right.frame.size());
        const RecordingFramePtr frame = frameShowing(client.center() - right.frame.topLeft(), Qt::yellow);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->size, QSize(960, 1080));
        EXPECT_EQ(frame->nv12.size(), 960u * 1080 * 3 / 2);
        EXPECT_TRUE(near(colourAt(*frame, QPoint(100, 100)), Qt::black)) << "the other monitor's window leaked in";
    }

    // An area whose left edge lies 100 pixels left of the window: exactly
    // that area, at its own size.
    const QRect area(client.left() - 100 - right.frame.left(), client.top() + 20, 200, 120);
    auto stream = record({RecordingTarget::Kind::area, right.id, area, 0}, area.size());
    RecordingFramePtr frame = frameShowing(QPoint(110, 60), Qt::yellow);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size, area.size());
    EXPECT_TRUE(near(colourAt(*frame, QPoint(102, 60)), Qt::yellow));
    EXPECT_FALSE(near(colourAt(*frame, QPoint(97, 60)), Qt::yellow)) << "the area is shifted";

    // The pointer moved over the area gives a frame with the cursor drawn in.
    // A frame grabbed just before the move can still arrive after it, so the
    // newest frame is looked at until one shows the cursor.
    const QPoint hotSpot = client.topLeft() + QPoint(50, 60) - right.frame.topLeft() - area.topLeft();
    const auto cursorDrawn = [&](const RecordingFrame& f) {
        for (int dy = -2; dy < 16; ++dy) {
            for (int dx = -2; dx < 16; ++dx) {
                if (!near(colourAt(f, hotSpot + QPoint(dx, dy)), Qt::yellow))
                    return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(cursorDrawn(*frame)) << "a cursor before the pointer came";
    pointerTo(client.topLeft() + QPoint(50, 60));
    EXPECT_TRUE(waitUntil([&] { return cursorDrawn(*collected.last()); })) << "no cursor near the pointer";

    // The monitor taken away ends the capture, reported once.
    ASSERT_TRUE(x->run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("right")}));
    ASSERT_TRUE(waitUntil([&] { return !collected.stops().empty(); }));
    stream->stop();
    EXPECT_EQ(collected.stops(), std::vector<QString>{QStringLiteral("The display is no longer connected.")});
}

TEST_F(RecordingSourceX11Test, ExcludedAppsAndOurOwnWindowsAreBlack)
{
    auto secret = window(QStringLiteral("secret-app"), Qt::red, QRect(100, 100, 400, 300));
    auto own = window(QStringLiteral("own-app"), Qt::green, QRect(1200, 100, 300, 300));
    auto plain = window(QStringLiteral("plain-app"), Qt::blue, QRect(600, 600, 400, 300));
    ASSERT_TRUE(secret && own && plain);
    // This process owns the "own-app" window as far as the display can tell.
    ASSERT_TRUE(x->markAsOurs(own->windowID()));

    const DisplayInfo display = source.displays().front();
    auto stream = record({RecordingTarget::Kind::display, display.id, {}, 0}, QSize(960, 540), {QStringLiteral("secret-app")});
    const RecordingFramePtr frame = frameShowing(plain->geometry().center() / 2, Qt::blue);
    ASSERT_TRUE(frame);
    for (const QRect& hidden : {secret->geometry(), own->geometry()}) {
        for (const QPoint p : {hidden.center(), hidden.topLeft() + QPoint(4, 4), hidden.bottomRight() - QPoint(4, 4)})
            EXPECT_TRUE(near(colourAt(*frame, p / 2), Qt::black)) << p.x() << "," << p.y() << ": " << describe(colourAt(*frame, p / 2));
    }

    // A recorded window of an excluded app is black as a whole.
    auto windowStream =
        record({RecordingTarget::Kind::window, 0, {}, secret->windowID().toUInt()}, QSize(400, 300), {QStringLiteral("secret-app")});
    ASSERT_TRUE(waitUntil([&] { return windowStream->counts().frames > 0; }));
    EXPECT_TRUE(near(colourAt(*collected.last(), QPoint(200, 150)), Qt::black));
}

TEST_F(RecordingSourceX11Test, CoveredWindowIsBlackUnderCoversWithoutACompositingManagerAndWholeWithOne)
{
    auto target = window(QStringLiteral("target-app"), Qt::red, QRect(100, 100, 400, 300));
    auto cover = window(QStringLiteral("cover-app"), Qt::green, QRect(350, 250, 400, 300));
    ASSERT_TRUE(target && cover);
    ASSERT_TRUE(cover->raise());
    const QRect client = target->geometry();
    ASSERT_TRUE(client.intersects(cover->geometry())) << "the window manager placed the windows apart";
    const QPoint open(10, 10); // window-local, uncovered
    const QPoint covered = client.bottomRight() - client.topLeft() - QPoint(10, 10);
    const RecordingTarget recorded{RecordingTarget::Kind::window, 0, {}, target->windowID().toUInt()};

    {
        auto stream = record(recorded, client.size());
        const RecordingFramePtr frame = frameShowing(open, Qt::red);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(near(colourAt(*frame, covered), Qt::black)) << describe(colourAt(*frame, covered));
    }

    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    if (!compositor.waitForStarted())
        GTEST_SKIP() << "xcompmgr is missing";
    auto connection = X11Connection::open();
    ASSERT_TRUE(waitUntil([&] { return connection->compositingManagerRuns(); }));
    {
        auto stream = record(recorded, client.size());
        const RecordingFramePtr frame = frameShowing(covered, Qt::red);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(near(colourAt(*frame, open), Qt::red));
    }
    compositor.terminate();
    compositor.waitForFinished();
}

TEST_F(RecordingSourceX11Test, QuietScreenGivesNoFramesUntilSomethingChanges)
{
    auto w = window(QStringLiteral("paint-app"), Qt::red, QRect(300, 300, 300, 200));
    ASSERT_TRUE(w);
    const DisplayInfo display = source.displays().front();
    auto stream = record({RecordingTarget::Kind::display, display.id, {}, 0}, QSize(960, 540));
    frameShowing(w->geometry().center() / 2, Qt::red);

    // Longer than the periodic look, which finds the same picture.
    ASSERT_TRUE(quietFor(*stream, 150));
    const std::uint64_t settled = stream->counts().frames;
    EXPECT_EQ(collected.frameCount(), settled);

    ASSERT_TRUE(w->fill(Qt::blue));
    frameShowing(w->geometry().center() / 2, Qt::blue);
    ASSERT_TRUE(quietFor(*stream, 150));
    EXPECT_EQ(stream->counts().frames, settled + 1);

    // The pointer moving far from the recorded rectangle changes nothing;
    // over it, it does.
    stream.reset();
    pointerTo(QPoint(1500, 900));
    auto area = record({RecordingTarget::Kind::area, display.id, QRect(0, 0, 200, 200), 0}, QSize(200, 200));
    ASSERT_TRUE(quietFor(*area, 40));
    const std::uint64_t areaFrames = area->counts().frames;
    pointerTo(QPoint(1700, 500));
    ASSERT_TRUE(quietFor(*area, 40));
    EXPECT_EQ(area->counts().frames, areaFrames);
    pointerTo(QPoint(100, 100));
    EXPECT_TRUE(waitUntil([&] { return area->counts().frames > areaFrames; }));
}

TEST_F(RecordingSourceX11Test, ResizedWindowIsLetterboxedAndItsEndStopsTheCaptureOnce)
{
    auto w = window(QStringLiteral("paint-app"), Qt::red, QRect(100, 100, 400, 300));
    ASSERT_TRUE(w);
    const QSize size = w->geometry().size();
    auto stream = record({RecordingTarget::Kind::window, 0, {}, w->windowID().toUInt()}, size);
    ASSERT_TRUE(frameShowing(QPoint(size.width() / 2, 5), Qt::red));

    // Twice as wide: half as tall in the same frame, black above and below.
    ASSERT_TRUE(x->run(QStringLiteral("xdotool"),
                       {QStringLiteral("windowsize"), QStringLiteral("--sync"), w->windowID(), QString::number(size.width() * 2),
                        QString::number(size.height())}));
    const int middle = size.height() / 2;
    const RecordingFramePtr frame = frameShowing({
        {QPoint(3, middle), Qt::red},
        {QPoint(size.width() - 4, middle), Qt::red}, // the new right half, once painted
        {QPoint(size.width() / 2, 5), Qt::black},
        {QPoint(size.width() / 2, size.height() / 4 - 4), Qt::black},
        {QPoint(size.width() / 2, size.height() / 4 + 4), Qt::red},
        {QPoint(size.width() / 2, size.height() * 3 / 4 + 4), Qt::black},
        {QPoint(size.width() / 2, size.height() - 5), Qt::black},
    });
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size, size);

    w.reset(); // the helper ends, its window is destroyed
    ASSERT_TRUE(waitUntil([&] { return !collected.stops().empty(); }));
    stream->stop();
    ASSERT_EQ(collected.stops().size(), 1u);
    EXPECT_EQ(collected.stops()[0], u"The window is gone.");
}

} // namespace
} // namespace tavrik
