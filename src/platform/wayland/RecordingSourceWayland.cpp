#include "platform/wayland/RecordingSourceWayland.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/SerialQueue.h"
#include "platform/desktop/RecordingFrameConverter.h"
#include "platform/wayland/ScreenCastPortal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unistd.h>

namespace tavrik {

const char* const RecordingSourceWayland::kNoWindows =
    "This desktop does not let apps record a single window. Record the screen or an area instead.";

namespace {

const char* const kDisplayGone = "The display is no longer connected.";
const char* const kAreaOutside = "The area is not on the display.";
const char* const kBadSize = "The recording size is not valid.";
const char* const kNotReadable = "The screen could not be read.";

// The account of the recorder's own saved screen choice.
const QString kOwnTokenAccount = QStringLiteral("screencast-recording-restore-token");

DisplayInfo findDisplay(const std::vector<DisplayInfo>& all, std::uint32_t id)
{
    const auto it = std::find_if(all.begin(), all.end(), [&](const DisplayInfo& d) { return d.id == id; });
    if (it == all.end())
        throw ScreenCaptureError(kDisplayGone);
    return *it;
}

// The part of a display a target records, in the display's logical pixels.
QRect recordedRect(const RecordingTarget& target, const DisplayInfo& display)
{
    const QRect whole(QPoint(0, 0), display.frame.size());
    if (target.kind == RecordingTarget::Kind::display)
        return whole;
    const QRect area = target.area.intersected(whole);
    if (area.isEmpty())
        throw ScreenCaptureError(kAreaOutside);
    return area;
}

class RecordingStreamWayland final : public RecordingStream {
public:
    RecordingStreamWayland(Clock& clock, const RecordingCapture& capture, const DisplayInfo& display, const QRect& rect,
                           RecordingSource::FrameSink sink, RecordingSource::Stopped stopped)
        : m_clock(clock)
        , m_capture(capture)
        , m_display(display)
        , m_rect(rect)
        , m_sink(std::move(sink))
        , m_stopped(std::move(stopped))
    {
    }

    ~RecordingStreamWayland() override { stop(); }

    void start(const RecordingSourceWayland::Seams& seams)
    {
        PipeWireVideoStream::Handlers handlers;
        handlers.frame = [this](PipeWireFrame frame) {
            std::lock_guard lock(m_mutex);
            if (frame.pixels)
                m_pending = std::move(frame);
        };
        handlers.ended = [this](const QString& reason) { end(reason); };
        m_feed = seams.feed(m_display.id, std::move(handlers));
        m_feed->start();
        // Never more than one frame per interval: the tick rounds up.
        const auto every = std::max(Clock::Duration(1), std::chrono::ceil<Clock::Duration>(m_capture.interval));
        m_timer = m_clock.scheduleRepeating(every, [this] { tick(); });
    }

    void stop() override
    {
        if (m_stopping.exchange(true))
            return;
        m_timer.cancel();
        if (m_feed)
            m_feed->stop(); // no picture and no end arrive after this
        // A frame being converted finishes; none queued behind it is delivered.
        m_queue.stop(SerialQueue::StopMode::Discard);
        m_feed.reset();
    }

    RecordingStreamCounts counts() const override { return {m_frames.load(), m_quietTicks.load()}; }

private:
    // On the clock's thread.
    void tick()
    {
        if (m_stopping || m_ended)
            return;
        std::optional<PipeWireFrame> frame;
        {
            std::lock_guard lock(m_mutex);
            frame = std::exchange(m_pending, std::nullopt);
        }
        if (!frame) {
            ++m_quietTicks;
            return;
        }
        m_queue.async([this, frame = std::move(*frame)] { deliver(frame); });
    }

    // On the stream's queue.
    void deliver(const PipeWireFrame& frame)
    {
        if (m_stopping || m_ended)
            return;
        RecordingFramePtr converted;
        try {
            converted = convert(*frame.pixels, frame.arrived);
        } catch (const ScreenCaptureError& e) {
            end(QString::fromUtf8(e.what()));
            return;
        } catch (const std::bad_alloc&) {
            end(QString::fromUtf8(kNotReadable));
            return;
        }
        ++m_frames;
        m_sink(std::move(converted));
    }

    RecordingFramePtr convert(const PixelBuffer& pixels, std::chrono::steady_clock::time_point time)
    {
        // The picture may hold more pixels than the display's logical size
        // (a scaled output): the recorded part is scaled along.
        const QSize logical = m_display.frame.size();
        const double fx = logical.width() > 0 ? double(pixels.width()) / logical.width() : 1.0;
        const double fy = logical.height() > 0 ? double(pixels.height()) / logical.height() : 1.0;
        const QRect inPicture = QRect(QPoint(int(std::lround(m_rect.x() * fx)), int(std::lround(m_rect.y() * fy))),
                                      QPoint(int(std::lround((m_rect.x() + m_rect.width()) * fx)) - 1,
                                             int(std::lround((m_rect.y() + m_rect.height()) * fy)) - 1))
                                    .intersected(QRect(0, 0, pixels.width(), pixels.height()));
        if (inPicture.isEmpty())
            throw ScreenCaptureError(kAreaOutside);
        const std::uint8_t* first = pixels.row(inPicture.y()) + std::size_t(inPicture.x()) * 4;
        return m_converter.convert({first, pixels.bytesPerRow(), inPicture.size(), pixels.format()}, m_capture.outputSize, time);
    }

    // Any thread: reports the end once, on the stream's queue, unless stopped.
    void end(const QString& reason)
    {
        if (m_ended.exchange(true))
            return;
        qCInfo(lcCapture, "The screen recording ended: %s", qUtf8Printable(reason));
        m_queue.async([this, reason] {
            if (!m_stopping && m_stopped)
                m_stopped(reason);
        });
    }

    Clock& m_clock;
    const RecordingCapture m_capture;
    const DisplayInfo m_display;
    const QRect m_rect; // what is recorded, the display's logical pixels
    const RecordingSource::FrameSink m_sink;
    const RecordingSource::Stopped m_stopped;

    std::mutex m_mutex;
    std::optional<PipeWireFrame> m_pending; // under the mutex: the newest picture since the last tick

    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_ended{false};
    std::atomic<std::uint64_t> m_frames{0};
    std::atomic<std::uint64_t> m_quietTicks{0};
    std::unique_ptr<VideoFeed> m_feed; // the stopping thread's
    TimerHandle m_timer;
    // Two conversions may wait; a slower machine drops the older one.
    SerialQueue m_queue{QStringLiteral("com.tavrik.Tavrik.recorder"), 2};
    RecordingFrameConverter m_converter; // on the queue
};

// A PipeWire feed of one monitor; holds the session it reads alive.
class PortalFeed final : public VideoFeed {
public:
    PortalFeed(int remoteFd, std::uint32_t nodeId, PipeWireVideoStream::Handlers handlers, std::shared_ptr<void> lease)
        : m_lease(std::move(lease))
        , m_stream(remoteFd, nodeId, std::move(handlers))
    {
    }
    void start() override { m_stream.start(); }
    void stop() override { m_stream.stop(); }

private:
    std::shared_ptr<void> m_lease; // before the stream: released once it has stopped
    PipeWireVideoStream m_stream;
};

// The live session and the recorder's own. Main thread.
struct PortalSessions {
    std::shared_ptr<ScreenCastPortal> live;
    std::function<std::shared_ptr<ScreenCastPortal>()> makeOwn;
    std::shared_ptr<ScreenCastPortal> own;
    std::weak_ptr<void> ownInUse; // held by the feeds reading the own session

    bool liveOpen() const { return live && live->isOpen(); }

    ScreenCastPortal& ownSession()
    {
        if (!own) {
            if (!makeOwn)
                throw ScreenCastError(ScreenCastError::Kind::failed, QString::fromUtf8(kNotReadable));
            own = makeOwn();
        }
        // Every monitor: the recorder records any of them.
        own->open(true);
        return *own;
    }

    ScreenCastPortal& current() { return liveOpen() ? *live : ownSession(); }

    // Held by each feed of the own session, which is closed (soon after,
    // on the main thread) once none is; a recording started meanwhile keeps it.
    std::shared_ptr<void> ownLease(const std::shared_ptr<PortalSessions>& self)
    {
        if (std::shared_ptr<void> held = ownInUse.lock())
            return held;
        std::shared_ptr<void> lease(nullptr, [weak = std::weak_ptr<PortalSessions>(self)](void*) { closeOwnWhenUnused(weak); });
        ownInUse = lease;
        return lease;
    }

    static void closeOwnWhenUnused(std::weak_ptr<PortalSessions> weak)
    {
        runOnMain([weak = std::move(weak)] {
            const std::shared_ptr<PortalSessions> sessions = weak.lock();
            if (sessions && sessions->own && sessions->ownInUse.expired())
                sessions->own->close();
        });
    }
};

} // namespace

RecordingSourceWayland::Seams RecordingSourceWayland::portalSeams(std::shared_ptr<ScreenCastPortal> live,
                                                                  std::function<std::shared_ptr<ScreenCastPortal>()> makeOwn)
{
    if (makeOwn) {
        makeOwn = [make = std::move(makeOwn)] {
            std::shared_ptr<ScreenCastPortal> portal = make();
            portal->setOptions({kOwnTokenAccount, true});
            return portal;
        };
    }
    auto sessions = std::make_shared<PortalSessions>(PortalSessions{std::move(live), std::move(makeOwn), nullptr, {}});
    Seams seams;
    seams.displays = [sessions] {
        const bool live = sessions->liveOpen();
        std::vector<DisplayInfo> all = ScreenSourceWayland::displaysOf(sessions->current().streams());
        // Asked while choosing, perhaps with no recording to follow: the
        // screen is not left shared once no recording reads it.
        if (!live && sessions->ownInUse.expired())
            sessions->closeOwnWhenUnused(sessions);
        return all;
    };
    seams.feed = [sessions](std::uint32_t displayID, PipeWireVideoStream::Handlers handlers) -> std::unique_ptr<VideoFeed> {
        const bool live = sessions->liveOpen();
        ScreenCastPortal& portal = sessions->current();
        const std::vector<DisplayInfo> all = ScreenSourceWayland::displaysOf(portal.streams());
        const auto it = std::find_if(all.begin(), all.end(), [&](const DisplayInfo& d) { return d.id == displayID; });
        if (it == all.end())
            throw ScreenCaptureError(kDisplayGone);
        const std::uint32_t node = portal.streams().at(std::size_t(it - all.begin())).nodeId;
        std::shared_ptr<void> lease = live ? nullptr : sessions->ownLease(sessions);
        const int remote = portal.openPipeWireRemote();
        try {
            return std::make_unique<PortalFeed>(remote, node, std::move(handlers), std::move(lease));
        } catch (...) {
            ::close(remote);
            throw;
        }
    };
    return seams;
}

RecordingSourceWayland::RecordingSourceWayland(Seams seams, Clock& clock)
    : m_seams(std::move(seams))
    , m_clock(clock)
{
}

RecordingSourceWayland::~RecordingSourceWayland() = default;

std::vector<DisplayInfo> RecordingSourceWayland::displays()
{
    std::vector<DisplayInfo> all = m_seams.displays();
    if (all.empty())
        throw ScreenCaptureError(kDisplayGone);
    return all;
}

std::uint32_t RecordingSourceWayland::displayUnderPointer()
{
    try {
        return displays().front().id;
    } catch (const ScreenCaptureError& e) {
        qCWarning(lcCapture, "No display to record: %s", e.what());
        return 0;
    }
}

QSize RecordingSourceWayland::contentSize(const RecordingTarget& target)
{
    if (target.kind == RecordingTarget::Kind::window)
        throw ScreenCaptureError(kNoWindows);
    return recordedRect(target, findDisplay(displays(), target.displayID)).size();
}

std::unique_ptr<RecordingStream> RecordingSourceWayland::start(const RecordingTarget& target, const RecordingCapture& capture,
                                                               FrameSink sink, Stopped stopped)
{
    if (target.kind == RecordingTarget::Kind::window)
        throw ScreenCaptureError(kNoWindows);
    const QSize out = capture.outputSize;
    if (out.width() < 2 || out.height() < 2 || out.width() % 2 || out.height() % 2 || capture.interval.count() <= 0)
        throw ScreenCaptureError(kBadSize);
    const DisplayInfo display = findDisplay(displays(), target.displayID);
    auto stream = std::make_unique<RecordingStreamWayland>(m_clock, capture, display, recordedRect(target, display), std::move(sink),
                                                           std::move(stopped));
    stream->start(m_seams);
    return stream;
}

} // namespace tavrik
