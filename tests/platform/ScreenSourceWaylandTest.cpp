// The Wayland screen source over a stand-in portal and stand-in frame feeds:
// which displays it reports, how frames become samples on the clock, and how
// a stream ends.
#include "platform/wayland/ScreenSourceWayland.h"

#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "platform/FakeScreenCastPortal.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "platform/wayland/ScreenCastPortal.h"
#include "support/XvfbSession.h"
#include "support/CollectingScreenOutput.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

using namespace tavrik;
using namespace std::chrono_literals;

namespace {

// One feed the source asked for; the test plays PipeWire through its handlers.
struct FeedState {
    std::uint32_t node = 0;
    PipeWireVideoStream::Handlers handlers;
    bool started = false;
    bool stopped = false;
};

class FakeFeed final : public VideoFeed {
public:
    explicit FakeFeed(std::shared_ptr<FeedState> state)
        : m_state(std::move(state))
    {
    }
    void start() override { m_state->started = true; }
    void stop() override { m_state->stopped = true; }

private:
    std::shared_ptr<FeedState> m_state;
};

PixelBufferPtr picture(int width, int height, std::uint8_t blue)
{
    auto buffer = std::make_shared<PixelBuffer>(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = blue;
            row[4 * x + 1] = 0;
            row[4 * x + 2] = 0;
            row[4 * x + 3] = 255;
        }
    }
    return buffer;
}

PipeWireFrame frame(PixelBufferPtr pixels, std::optional<std::vector<QRect>> damage)
{
    return PipeWireFrame{std::move(pixels), std::move(damage), std::chrono::steady_clock::now()};
}

class ScreenSourceWaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_bus.start(m_folder.path()))
            GTEST_SKIP() << "dbus-daemon is not installed";
        m_client = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client"));
        ASSERT_TRUE(m_client.isConnected());
        m_service = std::make_unique<fakeportal::Service>(m_bus.address(), m_portal);
        ASSERT_TRUE(m_service->startAndRegister());
        m_screenCast = std::make_shared<ScreenCastPortal>(m_secrets, m_clock, m_client);
        m_source = std::make_unique<ScreenSourceWayland>(m_screenCast, m_clock,
                                                         [this](int fd, std::uint32_t node, PipeWireVideoStream::Handlers h) {
                                                             ::close(fd);
                                                             auto state = std::make_shared<FeedState>();
                                                             state->node = node;
                                                             state->handlers = std::move(h);
                                                             m_feeds.push_back(state);
                                                             return std::make_unique<FakeFeed>(state);
                                                         });
        m_source->setScreensChangedHandler([this] { ++m_screenChanges; });
    }
    void TearDown() override
    {
        m_source.reset();
        m_screenCast.reset();
        m_service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    void setMonitors(std::vector<fakeportal::Script::Monitor> monitors)
    {
        std::lock_guard lock(m_portal.mutex);
        m_portal.script.monitors = std::move(monitors);
    }

    template <typename F>
    auto portal(F&& f)
    {
        std::lock_guard lock(m_portal.mutex);
        return f(m_portal);
    }

    QTemporaryDir m_folder;
    PrivateBus m_bus;
    QDBusConnection m_client{QString()};
    fakeportal::Portal m_portal;
    std::unique_ptr<fakeportal::Service> m_service;
    SecretStoreMemory m_secrets;
    ManualClock m_clock;
    std::shared_ptr<ScreenCastPortal> m_screenCast;
    std::unique_ptr<ScreenSourceWayland> m_source;
    std::vector<std::shared_ptr<FeedState>> m_feeds;
    int m_screenChanges = 0;
};

TEST_F(ScreenSourceWaylandTest, DisplaysAreTheSharedMonitorsUnderIdsThatOutliveTheSession)
{
    setMonitors({{QPoint(0, 0), QSize(1280, 720)}, {QPoint(1280, 0), QSize(1920, 1080)}});
    m_source->setCapturesAllDisplays(true);
    const std::vector<DisplayInfo> first = m_source->displays();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].primary);
    EXPECT_FALSE(first[1].primary);
    EXPECT_EQ(first[0].frame, QRect(0, 0, 1280, 720));
    EXPECT_EQ(first[1].frame, QRect(1280, 0, 1920, 1080));
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_TRUE(portal([](fakeportal::Portal& p) { return p.selected.value(QStringLiteral("multiple")).toBool(); }));

    // The setting changes: the session goes, the screens count as changed,
    // and the next session (new nodes) names the same monitors the same way.
    m_source->setCapturesAllDisplays(false);
    EXPECT_EQ(m_screenChanges, 1);
    EXPECT_FALSE(m_screenCast->isOpen());
    const std::vector<DisplayInfo> second = m_source->displays();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].id, first[0].id);
    EXPECT_EQ(second[1].id, first[1].id);
    EXPECT_NE(m_screenCast->streams()[0].nodeId, 40u) << "the stand-in gives each session new nodes";

    test::CollectingScreenOutput output;
    ContentFilter gone;
    gone.displayID = first[0].id + first[1].id;
    EXPECT_THROW(m_source->createStream(gone, StreamConfiguration{640, 360}, output), ScreenCaptureError);

    // Each display's stream reads its own node.
    ContentFilter filter;
    filter.displayID = second[1].id;
    auto stream = m_source->createStream(filter, StreamConfiguration{640, 360}, output);
    stream->start();
    ASSERT_EQ(m_feeds.size(), 1u);
    EXPECT_EQ(m_feeds[0]->node, m_screenCast->streams()[1].nodeId);
    EXPECT_EQ(portal([](fakeportal::Portal& p) { return p.remotesOpened; }), 1);
}

TEST_F(ScreenSourceWaylandTest, FramesBecomeSamplesAtMostOncePerIntervalAndAStillScreenCostsNothing)
{
    const DisplayInfo display = m_source->displays().at(0);
    test::CollectingScreenOutput output;
    ContentFilter filter;
    filter.displayID = display.id;
    StreamConfiguration configuration{640, 360};
    configuration.minimumFrameInterval = 1000ms;
    auto stream = m_source->createStream(filter, configuration, output);
    stream->start();
    ASSERT_EQ(m_feeds.size(), 1u);
    const auto push = [&](PixelBufferPtr pixels, std::optional<std::vector<QRect>> damage) {
        m_feeds[0]->handlers.frame(frame(std::move(pixels), std::move(damage)));
    };

    // The first frame goes out at once, scaled, with no changed areas to speak of.
    push(picture(1280, 720, 10), std::vector<QRect>{QRect(0, 0, 1280, 720)});
    std::vector<ScreenSample> samples = output.take();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].status, ScreenSample::complete);
    ASSERT_TRUE(samples[0].pixelBuffer);
    EXPECT_EQ(samples[0].pixelBuffer->width(), 640);
    EXPECT_EQ(samples[0].pixelBuffer->height(), 360);
    EXPECT_EQ(samples[0].dirtyRects, std::nullopt);

    // Two frames within the interval: one sample at its end, the newer
    // picture, both frames' damage in picture pixels.
    push(picture(1280, 720, 20), std::vector<QRect>{QRect(100, 100, 200, 40)});
    push(picture(1280, 720, 30), std::vector<QRect>{QRect(0, 0, 20, 20)});
    EXPECT_TRUE(output.take().empty());
    m_clock.advance(999ms);
    EXPECT_TRUE(output.take().empty());
    m_clock.advance(1ms);
    samples = output.take();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_NEAR(samples[0].pixelBuffer->row(100)[0], 30, 2) << "the newer picture";
    ASSERT_TRUE(samples[0].dirtyRects);
    EXPECT_EQ(*samples[0].dirtyRects, (std::vector<QRectF>{QRectF(50, 50, 100, 20), QRectF(0, 0, 10, 10)}));

    // Nothing changes for a long while: no sample, no timer left.
    m_clock.advance(60s);
    EXPECT_TRUE(output.take().empty());
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);

    // After a quiet interval a frame goes out at once; one frame without
    // damage among those merged means the whole picture may have changed.
    push(picture(1280, 720, 40), std::vector<QRect>{QRect(0, 0, 4, 4)});
    // Out before the next frame comes: one arriving while the delivery still
    // waits on the output's queue joins it.
    samples = output.take();
    push(picture(1280, 720, 50), std::nullopt);
    m_clock.advance(1000ms);
    for (ScreenSample& sample : output.take())
        samples.push_back(std::move(sample));
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].dirtyRects, (std::vector<QRectF>{QRectF(0, 0, 2, 2)}));
    EXPECT_EQ(samples[1].dirtyRects, std::nullopt);

    // At the configured size the frame itself is passed on; the newest whole
    // picture is there for stills until the stream stops.
    configuration.width = 1280;
    configuration.height = 720;
    stream->updateConfiguration(configuration);
    const PixelBufferPtr same = picture(1280, 720, 60);
    m_clock.advance(1000ms);
    push(same, std::vector<QRect>{});
    samples = output.take();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].pixelBuffer, same);
    EXPECT_EQ(m_source->latestFrame(display.id), same);
    EXPECT_EQ(m_source->latestFrame(display.id + 1), nullptr);

    EXPECT_NEAR(m_source->secondsSinceLastFrame().value_or(-1), 0.0, 1e-9);
    m_clock.advance(5s);
    EXPECT_NEAR(m_source->secondsSinceLastFrame().value_or(-1), 5.0, 1e-9);

    stream->stop();
    EXPECT_TRUE(m_feeds[0]->stopped);
    EXPECT_EQ(m_source->latestFrame(display.id), nullptr);
    // No stream can show a change any more: the idle time is unknown, not
    // growing, so a pause for a still screen ends instead of lasting for good.
    EXPECT_EQ(m_source->secondsSinceLastFrame(), std::nullopt);
    EXPECT_TRUE(output.stops().isEmpty());
}

TEST_F(ScreenSourceWaylandTest, AStreamEndsWithASentenceAndCaptureStartsOver)
{
    struct Case {
        const char* name;
        bool desktopClosesSession; // else the node goes away
        const char* sentence;
    };
    const Case cases[] = {
        {"monitor unplugged", false, "The display is gone."},
        {"session closed by the desktop", true, "The desktop ended screen sharing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_screenChanges = 0;
        m_feeds.clear();
        test::CollectingScreenOutput output;
        ContentFilter filter;
        filter.displayID = m_source->displays().at(0).id;
        auto stream = m_source->createStream(filter, StreamConfiguration{640, 360}, output);
        stream->start();
        ASSERT_EQ(m_feeds.size(), 1u);

        if (c.desktopClosesSession)
            m_service->closeSession(portal([](fakeportal::Portal& p) { return p.lastSession; }));
        else
            m_feeds[0]->handlers.ended(QString::fromUtf8(c.sentence));
        ASSERT_TRUE(test::waitUntil([&] { return m_screenChanges == 1; }));
        EXPECT_EQ(output.stops(), QStringList{QString::fromUtf8(c.sentence)});
        EXPECT_FALSE(m_screenCast->isOpen());

        // Reported once; nothing after the chain's own stop.
        m_feeds[0]->handlers.ended(QStringLiteral("again"));
        stream->stop();
        EXPECT_EQ(output.stops().size(), 1);
        EXPECT_TRUE(output.take().empty());
    }
}

} // namespace
