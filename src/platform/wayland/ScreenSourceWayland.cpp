#include "platform/wayland/ScreenSourceWayland.h"

#include "platform/desktop/PixelScaling.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/SerialQueue.h"
#include "common/Text.h"
#include "platform/FfmpegHandles.h"
#include "platform/wayland/ScreenCastPortal.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <unistd.h>

namespace tavrik {

namespace {

const char* const kNotReadable = "The screen could not be read.";
const char* const kDisplayGone = "The display is no longer connected.";

class PipeWireFeed final : public VideoFeed {
public:
    PipeWireFeed(int remoteFd, std::uint32_t nodeId, PipeWireVideoStream::Handlers handlers)
        : m_stream(remoteFd, nodeId, std::move(handlers))
    {
    }
    void start() override { m_stream.start(); }
    void stop() override { m_stream.stop(); }

private:
    PipeWireVideoStream m_stream;
};

// What the source and its streams share. Shared ownership: the capture chain
// may destroy a stream after the source, or the other way round.
struct Shared {
    mutable std::mutex mutex;
    std::map<std::uint32_t, PixelBufferPtr> latest; // by display id
    std::optional<Clock::MonotonicTime> lastFrame; // of any stream: idle time where the desktop tells none
};

class ScreenStreamWayland;

// Streams started and not stopped, for ending them when the session closes.
// Main thread only.
using LiveStreams = std::vector<ScreenStreamWayland*>;

class ScreenStreamWayland final : public ScreenStream {
public:
    ScreenStreamWayland(std::shared_ptr<ScreenCastPortal> portal, Clock& clock, VideoFeedFactory feeds, std::shared_ptr<Shared> shared,
                        std::shared_ptr<LiveStreams> live, std::function<void()> ended, DisplayInfo display, std::uint32_t nodeId,
                        const StreamConfiguration& configuration, ScreenStreamOutput& output)
        : m_portal(std::move(portal))
        , m_clock(clock)
        , m_feeds(std::move(feeds))
        , m_shared(std::move(shared))
        , m_live(std::move(live))
        , m_ended(std::move(ended))
        , m_display(std::move(display))
        , m_nodeId(nodeId)
        , m_output(output)
        , m_configuration(configuration)
    {
    }

    ~ScreenStreamWayland() override { stop(); }

    void start() override
    {
        if (m_running)
            return;
        if (m_configuration.width <= 0 || m_configuration.height <= 0)
            throw ScreenCaptureError(kNotReadable);
        const int remote = m_portal->openPipeWireRemote();
        PipeWireVideoStream::Handlers handlers;
        handlers.frame = [this](PipeWireFrame frame) { onFrame(std::move(frame)); };
        handlers.ended = [this](const QString& reason) {
            if (fail(reason) && m_ended)
                m_ended();
        };
        try {
            m_feed = m_feeds(remote, m_nodeId, std::move(handlers));
        } catch (...) {
            ::close(remote);
            throw;
        }
        m_failed = false;
        m_first = true;
        m_lastDelivery.reset();
        m_running = true; // before start: the first frame may come at once
        try {
            m_feed->start();
        } catch (const ScreenCaptureError&) {
            m_running = false;
            m_feed.reset();
            throw;
        }
        m_live->push_back(this);
    }

    void stop() override
    {
        if (!m_running.exchange(false))
            return;
        // After the feed's stop no handler runs any more.
        m_feed->stop();
        {
            std::lock_guard lock(m_mutex);
            m_timer.cancel();
            m_pending.reset();
        }
        // Let a delivery in progress finish; those queued behind it see m_running false.
        m_output.sampleQueue().sync([] {});
        m_feed.reset();
        forgetLatest();
        std::erase(*m_live, this);
        if (m_live->empty()) {
            // With no stream left, nothing can show the screen changing: a
            // capture paused because the screen stood still would otherwise
            // never see a change again and stay paused for good.
            std::lock_guard lock(m_shared->mutex);
            m_shared->lastFrame.reset();
        }
    }

    void updateConfiguration(const StreamConfiguration& configuration) override
    {
        if (configuration.width <= 0 || configuration.height <= 0)
            throw ScreenCaptureError(kNotReadable);
        std::lock_guard lock(m_mutex);
        m_configuration = configuration;
    }

    void updateContentFilter(const ContentFilter& filter) override
    {
        // Excluded apps cannot be found in a Wayland picture; they are left
        // out where the front window is known.
        if (filter.displayID != m_display.id)
            throw ScreenCaptureError(kDisplayGone);
    }

    // Reports the end once, unless stopped; true when it did.
    bool fail(const QString& reason)
    {
        if (!m_running || m_failed.exchange(true))
            return false;
        {
            std::lock_guard lock(m_mutex);
            m_timer.cancel();
            m_pending.reset();
        }
        forgetLatest();
        m_output.streamDidStop(reason);
        return true;
    }

private:
    struct Pending {
        PixelBufferPtr pixels;
        std::optional<std::vector<QRect>> damage; // merged over the frames it stands for
    };

    void forgetLatest()
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->latest.erase(m_display.id);
    }

    // On the feed's thread.
    void onFrame(PipeWireFrame frame)
    {
        if (!m_running || m_failed || !frame.pixels)
            return;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->latest[m_display.id] = frame.pixels;
            m_shared->lastFrame = m_clock.monotonicNow();
        }
        std::lock_guard lock(m_mutex);
        if (m_pending) {
            if (m_pending->damage && frame.damage)
                m_pending->damage->insert(m_pending->damage->end(), frame.damage->begin(), frame.damage->end());
            else
                m_pending->damage.reset(); // one frame without damage: all of it may have changed
            // A picture of another size makes the earlier rectangles meaningless.
            if (m_pending->pixels->width() != frame.pixels->width() || m_pending->pixels->height() != frame.pixels->height())
                m_pending->damage.reset();
            m_pending->pixels = std::move(frame.pixels);
        } else {
            m_pending = Pending{std::move(frame.pixels), std::move(frame.damage)};
        }
        if (m_deliveryQueued || m_timer.isActive())
            return;
        const Clock::MonotonicTime now = m_clock.monotonicNow();
        const auto due = m_lastDelivery ? *m_lastDelivery + m_configuration.minimumFrameInterval : now;
        if (due <= now) {
            queueDelivery();
        } else {
            m_timer = m_clock.schedule(std::chrono::ceil<Clock::Duration>(due - now), [this] {
                std::lock_guard lock(m_mutex);
                queueDelivery();
            });
        }
    }

    // Under m_mutex.
    void queueDelivery()
    {
        if (!m_pending || m_deliveryQueued || !m_running || m_failed)
            return;
        m_deliveryQueued = true;
        m_lastDelivery = m_clock.monotonicNow();
        m_output.sampleQueue().async([this] { deliver(); });
    }

    // On the output's queue.
    void deliver()
    {
        std::optional<Pending> pending;
        StreamConfiguration configuration;
        {
            std::lock_guard lock(m_mutex);
            m_deliveryQueued = false;
            pending = std::exchange(m_pending, std::nullopt);
            configuration = m_configuration;
        }
        if (!pending || !m_running || m_failed)
            return;
        try {
            m_output.streamDidOutput(sampleOf(*pending, configuration));
        } catch (const ScreenCaptureError& e) {
            fail(QString::fromUtf8(e.what()));
        } catch (const std::bad_alloc&) {
            fail(QString::fromUtf8(kNotReadable));
        }
    }

    ScreenSample sampleOf(const Pending& pending, const StreamConfiguration& configuration)
    {
        const PixelBuffer& source = *pending.pixels;
        const int w = source.width();
        const int h = source.height();
        const int outWidth = configuration.width;
        const int outHeight = configuration.height;

        ScreenSample sample;
        sample.status = ScreenSample::complete;
        sample.contentRect = QRectF(0, 0, outWidth, outHeight);
        if (outWidth == w && outHeight == h) {
            sample.pixelBuffer = pending.pixels; // read-only from here on: no copy
        } else {
            if (source.format() == PixelFormat::other)
                throw ScreenCaptureError(kNotReadable);
            auto picture = std::make_shared<PixelBuffer>(outWidth, outHeight, source.format());
            if (!scalePixels(m_sws, source.data(), source.bytesPerRow(), QSize(w, h), *picture))
                throw ScreenCaptureError(kNotReadable);
            sample.pixelBuffer = std::move(picture);
        }

        const bool first = std::exchange(m_first, false);
        if (!first && pending.damage) {
            const double fx = double(outWidth) / w;
            const double fy = double(outHeight) / h;
            const QRect whole(0, 0, w, h);
            std::vector<QRectF> dirty;
            dirty.reserve(pending.damage->size());
            for (const QRect& r : *pending.damage) {
                const QRect inside = r.intersected(whole);
                if (!inside.isEmpty())
                    dirty.emplace_back(inside.x() * fx, inside.y() * fy, inside.width() * fx, inside.height() * fy);
            }
            sample.dirtyRects = std::move(dirty);
        }
        return sample;
    }

    const std::shared_ptr<ScreenCastPortal> m_portal;
    Clock& m_clock;
    const VideoFeedFactory m_feeds;
    const std::shared_ptr<Shared> m_shared;
    const std::shared_ptr<LiveStreams> m_live;
    const std::function<void()> m_ended; // any thread
    const DisplayInfo m_display;
    const std::uint32_t m_nodeId;
    ScreenStreamOutput& m_output;

    std::mutex m_mutex; // guards the five below
    StreamConfiguration m_configuration;
    std::optional<Pending> m_pending;
    TimerHandle m_timer;
    std::optional<Clock::MonotonicTime> m_lastDelivery;
    bool m_deliveryQueued = false;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_failed{false};
    std::unique_ptr<VideoFeed> m_feed; // main thread

    // On the output's queue.
    ffmpeg::Scaler m_sws;
    bool m_first = true;
};

} // namespace

struct ScreenSourceWayland::Impl {
    Impl(std::shared_ptr<ScreenCastPortal> portal, Clock& clock, VideoFeedFactory feeds)
        : portal(std::move(portal))
        , clock(clock)
        , feeds(std::move(feeds))
    {
    }

    std::shared_ptr<ScreenCastPortal> portal;
    Clock& clock;
    VideoFeedFactory feeds;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::shared_ptr<LiveStreams> live = std::make_shared<LiveStreams>();
    bool all = false;
    std::function<void()> changed;
    QObject context; // guards work sent back to the main thread

    // Main thread.
    void screensChanged()
    {
        if (changed)
            changed();
    }

    void endStreams(const QString& sentence)
    {
        const LiveStreams streams = *live;
        for (ScreenStreamWayland* stream : streams)
            stream->fail(sentence);
    }
};

ScreenSourceWayland::ScreenSourceWayland(std::shared_ptr<ScreenCastPortal> portal, Clock& clock, VideoFeedFactory feeds)
    : m_impl(std::make_unique<Impl>(std::move(portal), clock, std::move(feeds)))
{
    if (!m_impl->feeds) {
        m_impl->feeds = [](int remoteFd, std::uint32_t nodeId, PipeWireVideoStream::Handlers handlers) {
            return std::make_unique<PipeWireFeed>(remoteFd, nodeId, std::move(handlers));
        };
    }
    m_impl->portal->setClosedHandler([impl = m_impl.get()](const QString& sentence) {
        impl->endStreams(sentence);
        impl->screensChanged();
    });
}

ScreenSourceWayland::~ScreenSourceWayland()
{
    m_impl->portal->setClosedHandler({});
}

void ScreenSourceWayland::setCapturesAllDisplays(bool all)
{
    if (all == m_impl->all)
        return;
    m_impl->all = all;
    if (!m_impl->portal->isOpen())
        return;
    m_impl->portal->close();
    m_impl->screensChanged();
}

std::uint32_t ScreenSourceWayland::displayID(const QRect& frame)
{
    const std::string key = std::to_string(frame.x()) + ',' + std::to_string(frame.y()) + ' ' + std::to_string(frame.width()) + 'x'
        + std::to_string(frame.height());
    const auto hash = std::uint64_t(fnv1a64(std::string_view(key)));
    const auto id = std::uint32_t(hash ^ (hash >> 32));
    return id == 0 ? 1 : id; // 0 reads as "no display" elsewhere
}

std::vector<DisplayInfo> ScreenSourceWayland::displays()
{
    m_impl->portal->open(m_impl->all);
    return displaysOf(m_impl->portal->streams());
}

std::vector<DisplayInfo> ScreenSourceWayland::displaysOf(const std::vector<ScreenCastStream>& streams)
{
    std::vector<DisplayInfo> result;
    int index = 0;
    for (const ScreenCastStream& stream : streams) {
        DisplayInfo display;
        display.frame = QRect(stream.position.value_or(QPoint(0, 0)), stream.size);
        display.id = displayID(display.frame);
        display.name = QStringLiteral("Display %1").arg(++index);
        display.primary = index == 1;
        result.push_back(display);
    }
    return result;
}

std::unique_ptr<ScreenStream> ScreenSourceWayland::createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                                                ScreenStreamOutput& output)
{
    const std::vector<DisplayInfo> all = displays();
    const auto it = std::find_if(all.begin(), all.end(), [&](const DisplayInfo& d) { return d.id == filter.displayID; });
    if (it == all.end())
        throw ScreenCaptureError(kDisplayGone);
    const std::uint32_t nodeId = m_impl->portal->streams().at(std::size_t(it - all.begin())).nodeId;
    // A node that goes away (a monitor unplugged) ends its session's picture
    // of the desktop: start over as after a change of the screens.
    auto ended = [impl = m_impl.get(), guard = QPointer<QObject>(&m_impl->context)] {
        runOnMain(guard, [impl] {
            impl->portal->close();
            impl->screensChanged();
        });
    };
    return std::make_unique<ScreenStreamWayland>(m_impl->portal, m_impl->clock, m_impl->feeds, m_impl->shared, m_impl->live,
                                                 std::move(ended), *it, nodeId, configuration, output);
}

void ScreenSourceWayland::setScreensChangedHandler(std::function<void()> handler)
{
    m_impl->changed = std::move(handler);
}

PixelBufferPtr ScreenSourceWayland::latestFrame(std::uint32_t displayID) const
{
    std::lock_guard lock(m_impl->shared->mutex);
    const auto it = m_impl->shared->latest.find(displayID);
    return it == m_impl->shared->latest.end() ? nullptr : it->second;
}

std::optional<double> ScreenSourceWayland::secondsSinceLastFrame() const
{
    std::lock_guard lock(m_impl->shared->mutex);
    if (!m_impl->shared->lastFrame)
        return std::nullopt;
    return std::chrono::duration<double>(m_impl->clock.monotonicNow() - *m_impl->shared->lastFrame).count();
}

} // namespace tavrik
