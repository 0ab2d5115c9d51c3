// The X11 layers against a real X server: Xvfb with openbox, windows in
// helper processes, monitors made with xrandr.
#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "platform/identity/AppIdentity.h"
#include "platform/x11/FrontAppSourceX11.h"
#include "platform/x11/IdleTimeSourceX11.h"
#include "platform/x11/ScreenSourceX11.h"
#include "support/XvfbSession.h"
#include "support/CollectingScreenOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::TestWindow;
using test::waitUntil;
using test::XvfbSession;

QColor pixel(const PixelBuffer& b, QPoint p)
{
    const std::uint8_t* px = b.row(p.y()) + p.x() * 4;
    return QColor(px[2], px[1], px[0]);
}

// Scaling may round a channel by a step or two.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

std::shared_ptr<const AppIdentity> plainIdentity()
{
    // No desktop files: windows are named by their lower-cased WM_CLASS class.
    return std::make_shared<const AppIdentity>(std::make_shared<const DesktopEntryIndex>(QStringList{}));
}

class X11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = XvfbSession::start();
        if (!x->isRunning())
            GTEST_SKIP() << x->skipReason().toStdString();
    }

    std::unique_ptr<TestWindow> window(const QString& wmClass, QColor color, QRect geometry)
    {
        TestWindow::Options o;
        o.wmClass = wmClass;
        o.title = wmClass;
        o.color = color;
        o.geometry = geometry;
        auto w = TestWindow::open(o);
        EXPECT_TRUE(w) << "the test window did not come up";
        return w;
    }

    std::unique_ptr<ScreenStream> stream(const DisplayInfo& display, QSize size, QSet<QString> excluded = {})
    {
        StreamConfiguration configuration;
        configuration.width = size.width();
        configuration.height = size.height();
        configuration.minimumFrameInterval = 1s;
        auto s = source->createStream(ContentFilter{display.id, excluded}, configuration, output);
        s->start();
        return s;
    }

    // Ticks until the screen has settled (the window manager may still draw
    // after a window appears), then returns the last full picture.
    PixelBufferPtr settle()
    {
        PixelBufferPtr last;
        for (int i = 0; i < 10; ++i) {
            const auto samples = output.samples();
            if (!samples.empty() && samples.back().status == ScreenSample::idle && last)
                return last;
            if (!samples.empty() && samples.back().pixelBuffer)
                last = samples.back().pixelBuffer;
            clock.advance(1s);
        }
        ADD_FAILURE() << "the screen never became idle";
        return last;
    }

    ScreenSample tick()
    {
        clock.advance(1s);
        const auto samples = output.samples();
        return samples.back();
    }

    std::unique_ptr<XvfbSession> x;
    ManualClock clock;
    test::CollectingScreenOutput output;
    std::unique_ptr<ScreenSourceX11> source = std::make_unique<ScreenSourceX11>(clock, plainIdentity());
};

TEST_F(X11DesktopTest, DisplaysAreTheMonitorsPrimaryFirst)
{
    auto displays = source->displays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].frame, QRect(0, 0, 1920, 1080));

    int changes = 0;
    source->setScreensChangedHandler([&] { ++changes; });
    ASSERT_TRUE(x->setMonitors(
        {{QStringLiteral("right"), QRect(960, 0, 960, 1080), false}, {QStringLiteral("left"), QRect(0, 0, 960, 1080), true}}));
    EXPECT_TRUE(waitUntil([&] { return changes > 0; }));
    displays = source->displays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].name, u"left");
    EXPECT_TRUE(displays[0].primary);
    EXPECT_EQ(displays[0].frame, QRect(0, 0, 960, 1080));
    EXPECT_EQ(displays[1].name, u"right");
    EXPECT_EQ(displays[1].frame, QRect(960, 0, 960, 1080));
    EXPECT_NE(displays[0].id, displays[1].id);
    EXPECT_EQ(source->displays()[1].id, displays[1].id); // stable
}

TEST_F(X11DesktopTest, StreamShowsChangesAndIdlesOtherwise)
{
    auto w = window(QStringLiteral("paint-app"), Qt::red, QRect(200, 200, 300, 200));
    ASSERT_TRUE(w);
    const DisplayInfo display = source->displays().front();
    auto s = stream(display, QSize(1920, 1080));
    const auto first = output.samples();
    ASSERT_EQ(first.size(), 1u); // the first picture comes at once
    EXPECT_EQ(first[0].status, ScreenSample::complete);
    EXPECT_FALSE(first[0].dirtyRects.has_value());

    PixelBufferPtr picture = settle();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width(), 1920);
    EXPECT_EQ(pixel(*picture, w->geometry().center()), QColor(Qt::red));

    EXPECT_EQ(tick().status, ScreenSample::idle);
    EXPECT_EQ(tick().status, ScreenSample::idle);
    // Within ten quiet intervals the stream looks at the whole screen anyway,
    // reporting no dirty rectangles (damage may have missed something).
    int quiet = 2;
    ScreenSample look = tick();
    while (look.status == ScreenSample::idle && quiet < 10) {
        ++quiet;
        look = tick();
    }
    ASSERT_EQ(look.status, ScreenSample::complete);
    EXPECT_FALSE(look.dirtyRects.has_value());
    EXPECT_EQ(pixel(*look.pixelBuffer, w->geometry().center()), QColor(Qt::red));

    ASSERT_TRUE(w->fill(Qt::blue));
    ScreenSample changed = tick();
    ASSERT_EQ(changed.status, ScreenSample::complete);
    ASSERT_TRUE(changed.dirtyRects.has_value());
    bool touchesWindow = false;
    for (const QRectF& r : *changed.dirtyRects)
        touchesWindow |= r.intersects(QRectF(w->geometry()));
    EXPECT_TRUE(touchesWindow);
    EXPECT_EQ(pixel(*changed.pixelBuffer, w->geometry().center()), QColor(Qt::blue));

    // A 10 x 10 change is reported as about that much.
    ASSERT_TRUE(w->fillRect(Qt::yellow, QRect(5, 5, 10, 10)));
    changed = tick();
    ASSERT_EQ(changed.status, ScreenSample::complete);
    double area = 0;
    for (const QRectF& r : *changed.dirtyRects)
        area += r.width() * r.height();
    EXPECT_GE(area, 100);
    EXPECT_LT(area, 1920.0 * 1080 * 0.002);

    s->stop();
    const std::size_t count = output.samples().size();
    clock.advance(5s);
    EXPECT_EQ(output.samples().size(), count);
}

// A picture the chain still holds is never written again; one it let go is
// the next grab's, and a still screen gives its memory back.
TEST_F(X11DesktopTest, StreamWritesOnlyPicturesNoOneHolds)
{
    auto w = window(QStringLiteral("paint-app"), Qt::red, QRect(200, 200, 300, 200));
    ASSERT_TRUE(w);
    auto s = stream(source->displays().front(), QSize(1920, 1080));
    ASSERT_TRUE(settle());
    output.take();

    const auto grabAfterFill = [&](QColor color) -> PixelBufferPtr {
        if (!w->fill(color))
            return nullptr;
        clock.advance(1s);
        const auto samples = output.take();
        return samples.empty() ? nullptr : samples.back().pixelBuffer;
    };
    PixelBufferPtr held = grabAfterFill(Qt::blue);
    ASSERT_TRUE(held);
    PixelBufferPtr next = grabAfterFill(Qt::green);
    ASSERT_TRUE(next);
    EXPECT_NE(next, held);
    EXPECT_EQ(pixel(*held, w->geometry().center()), QColor(Qt::blue));
    EXPECT_EQ(pixel(*next, w->geometry().center()), QColor(Qt::green));

    const std::weak_ptr<const PixelBuffer> released = next;
    next.reset();
    PixelBufferPtr again = grabAfterFill(Qt::yellow);
    ASSERT_TRUE(again);
    ASSERT_FALSE(released.expired());
    EXPECT_EQ(again, released.lock());
    EXPECT_EQ(pixel(*again, w->geometry().center()), QColor(Qt::yellow));
    EXPECT_EQ(pixel(*held, w->geometry().center()), QColor(Qt::blue));

    const std::weak_ptr<const PixelBuffer> last = again;
    again.reset();
    EXPECT_EQ(tick().status, ScreenSample::idle);
    EXPECT_EQ(tick().status, ScreenSample::idle);
    output.take();
    EXPECT_TRUE(last.expired());

    // Nor does the full look a still screen gets now and then.
    std::optional<std::weak_ptr<const PixelBuffer>> look;
    for (int quiet = 2; quiet < 10 && !look; ++quiet) {
        clock.advance(1s);
        for (const ScreenSample& sample : output.take()) {
            if (sample.pixelBuffer)
                look = sample.pixelBuffer;
        }
    }
    ASSERT_TRUE(look) << "no full look within ten quiet intervals";
    EXPECT_TRUE(look->expired());
}

TEST_F(X11DesktopTest, StreamScalesToTheConfiguredSize)
{
    auto w = window(QStringLiteral("paint-app"), Qt::green, QRect(600, 300, 400, 300));
    ASSERT_TRUE(w);
    auto s = stream(source->displays().front(), QSize(960, 540));
    PixelBufferPtr picture = settle();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 960);
    EXPECT_EQ(picture->height(), 540);
    EXPECT_TRUE(near(pixel(*picture, w->geometry().center() / 2), QColor(Qt::green)));
}

TEST_F(X11DesktopTest, ExcludedAndOwnWindowsAreBlack)
{
    auto secret = window(QStringLiteral("secret-app"), Qt::red, QRect(100, 100, 400, 300));
    auto own = window(QStringLiteral("own-app"), Qt::red, QRect(1200, 100, 300, 300));
    auto plain = window(QStringLiteral("plain-app"), Qt::green, QRect(300, 250, 400, 300));
    ASSERT_TRUE(secret && own && plain);
    // This process owns the "own-app" window as far as the display can tell.
    ASSERT_TRUE(x->markAsOurs(own->windowID()));

    const DisplayInfo display = source->displays().front();
    auto s = stream(display, QSize(1920, 1080), {QStringLiteral("secret-app")});
    PixelBufferPtr picture = settle();
    ASSERT_TRUE(picture);

    const QRect secretArea = secret->geometry();
    const QRect plainArea = plain->geometry();
    ASSERT_TRUE(secretArea.intersects(plainArea)) << "the window manager placed the windows apart";
    // Every pixel of the excluded window not covered by the plain one (its
    // frame and title bar, here at most 30 px above and 5 px around its client
    // area) is black, the excluded window's own title bar included.
    const QRect plainFrame = plainArea.adjusted(-5, -30, 5, 5);
    int checked = 0;
    for (int y = secretArea.top() - 15; y <= secretArea.bottom(); y += 7) {
        for (int xx = secretArea.left(); xx <= secretArea.right(); xx += 7) {
            if (plainFrame.contains(xx, y))
                continue;
            ASSERT_EQ(pixel(*picture, QPoint(xx, y)), QColor(Qt::black)) << xx << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
    // The window above it keeps its picture where it covers the excluded one.
    EXPECT_EQ(pixel(*picture, secretArea.bottomRight() - QPoint(5, 5)), QColor(Qt::green));
    EXPECT_EQ(pixel(*picture, plainArea.center()), QColor(Qt::green));
    EXPECT_EQ(pixel(*picture, own->geometry().center()), QColor(Qt::black));

    // Without the exclusion the same place shows the window; our own stays black.
    s->updateContentFilter(ContentFilter{display.id, {}});
    ASSERT_TRUE(secret->fill(QColor(250, 0, 0)));
    ScreenSample next = tick();
    ASSERT_TRUE(next.pixelBuffer);
    EXPECT_EQ(pixel(*next.pixelBuffer, secretArea.topLeft() + QPoint(5, 5)), QColor(250, 0, 0));
    EXPECT_EQ(pixel(*next.pixelBuffer, own->geometry().center()), QColor(Qt::black));
}

TEST_F(X11DesktopTest, StreamOfTheSecondMonitor)
{
    ASSERT_TRUE(x->setMonitors(
        {{QStringLiteral("left"), QRect(0, 0, 960, 1080), true}, {QStringLiteral("right"), QRect(960, 0, 960, 1080), false}}));
    auto w = window(QStringLiteral("paint-app"), Qt::yellow, QRect(1200, 300, 300, 300));
    ASSERT_TRUE(w);
    const auto displays = source->displays();
    ASSERT_EQ(displays.size(), 2u);
    auto s = stream(displays[1], QSize(960, 1080));
    PixelBufferPtr picture = settle();
    ASSERT_TRUE(picture);
    EXPECT_EQ(pixel(*picture, w->geometry().center() - QPoint(960, 0)), QColor(Qt::yellow));
}

TEST_F(X11DesktopTest, StreamStopsByItselfWhenTheDisplayGoes)
{
    auto s = stream(source->displays().front(), QSize(640, 360));
    ASSERT_FALSE(output.samples().empty());
    x.reset(); // Xvfb and openbox killed
    clock.advance(1s);
    const auto stops = output.stops();
    ASSERT_EQ(stops.size(), 1);
    EXPECT_EQ(stops[0], u"The connection to the display was lost.");
    clock.advance(5s);
    EXPECT_EQ(output.stops().size(), 1);
}

TEST_F(X11DesktopTest, FrontAppFollowsTheActiveWindow)
{
    FrontAppSourceX11 front(plainIdentity());
    int changes = 0;
    front.start([&] { ++changes; });
    auto alpha = window(QStringLiteral("alpha-app"), Qt::white, QRect(50, 50, 300, 200));
    auto beta = window(QStringLiteral("beta-app"), Qt::white, QRect(500, 50, 300, 200));
    ASSERT_TRUE(alpha && beta);
    for (TestWindow* w : {alpha.get(), beta.get(), alpha.get()}) {
        const int before = changes;
        const QString expected = w == beta.get() ? u"beta-app"_qs : u"alpha-app"_qs;
        ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), w->windowID()}));
        ASSERT_TRUE(waitUntil([&] { return changes > before; }));
        // The window manager may clear the active window on the way.
        ASSERT_TRUE(waitUntil([&] {
            const auto app = front.frontApp();
            return app && app->appID == expected;
        }));
        EXPECT_EQ(front.frontApp()->pid, w->pid());
    }
}

TEST_F(X11DesktopTest, IdleTimeAndBlankedScreen)
{
    IdleTimeSourceX11 idle;
    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10")}));
    const auto seconds = idle.idleSeconds();
    ASSERT_TRUE(seconds);
    EXPECT_GE(*seconds, 0.0);
    EXPECT_LT(*seconds, 5.0);

    DisplayPowerSourceX11 power;
    EXPECT_FALSE(power.displaysAsleep());
    ASSERT_TRUE(x->run(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("activate")}));
    EXPECT_TRUE(power.displaysAsleep());
    ASSERT_TRUE(x->run(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("reset")}));
    EXPECT_FALSE(power.displaysAsleep());
}

TEST(X11NoDisplayTest, SourcesReportNothingWithoutAServer)
{
    ManualClock clock;
    ScreenSourceX11 source(clock, plainIdentity(), QStringLiteral(":9999"));
    EXPECT_THROW(source.displays(), ScreenCaptureError);
    FrontAppSourceX11 front(plainIdentity(), QStringLiteral(":9999"));
    front.start([] {});
    EXPECT_FALSE(front.frontApp());
    EXPECT_FALSE(IdleTimeSourceX11(QStringLiteral(":9999")).idleSeconds());
    EXPECT_FALSE(DisplayPowerSourceX11(QStringLiteral(":9999")).displaysAsleep());
}

} // namespace
} // namespace tavrik
