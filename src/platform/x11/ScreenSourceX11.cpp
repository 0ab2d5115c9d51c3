#include "platform/x11/ScreenSourceX11.h"

#include "platform/desktop/PixelScaling.h"

#include "platform/x11/X11Monitors.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "common/SerialQueue.h"
#include "platform/FfmpegHandles.h"
#include "platform/identity/AppIdentity.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowTracker.h"

#include <QSocketNotifier>

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace tavrik {

namespace {

const char* const kNotReadable = "The screen could not be read.";
const char* const kConnectionLost = "The connection to the display was lost.";
const char* const kDisplayGone = "The display is no longer connected.";

// Damage tracking can miss drawing (direct-rendered or composited content on
// some desktops), so after this many quiet intervals the screen is grabbed
// anyway and change detection decides.
constexpr int kFullGrabEvery = 10;
// Quiet intervals after which the last picture's memory goes back.
constexpr int kSpareKeptForIdleTicks = 2;

// One stream: its own X connection (damage events arrive on it), its grabber
// and scaler. The X resources are set up by start() on the main thread and
// then used only on the output's queue until stop() has waited for that queue.
class ScreenStreamX11 final : public ScreenStream {
public:
    ScreenStreamX11(QString displayName, Clock& clock, std::shared_ptr<const AppIdentity> identity, DisplayInfo display,
                    const ContentFilter& filter, const StreamConfiguration& configuration, ScreenStreamOutput& output)
        : m_displayName(std::move(displayName))
        , m_clock(clock)
        , m_identity(std::move(identity))
        , m_display(std::move(display))
        , m_output(output)
        , m_configuration(configuration)
        , m_excluded(filter.excludedAppIDs)
    {
    }

    ~ScreenStreamX11() override { stop(); }

    void start() override
    {
        if (m_running)
            return;
        if (m_configuration.width <= 0 || m_configuration.height <= 0)
            throw ScreenCaptureError(kNotReadable);
        try {
            m_connection = X11Connection::open(m_displayName);
        } catch (const X11Error& e) {
            throw ScreenCaptureError(e.what());
        }
        m_grabber = std::make_unique<X11ScreenGrabber>(*m_connection, m_display.frame);
        setUpDamage();
        m_tracker = std::make_unique<X11WindowTracker>(*m_connection, m_identity);
        m_first = true;
        m_failed = false;
        m_running = true;
        postTick(); // the first picture comes at once, then one per interval
        std::lock_guard lock(m_mutex);
        m_timer = m_clock.scheduleRepeating(m_configuration.minimumFrameInterval, [this] { postTick(); });
    }

    void stop() override
    {
        if (!m_running.exchange(false))
            return;
        {
            std::lock_guard lock(m_mutex);
            m_timer.cancel();
        }
        // Let a grab in progress finish; ticks queued behind it see m_running false.
        m_output.sampleQueue().sync([] {});
        releaseResources();
    }

    void updateConfiguration(const StreamConfiguration& configuration) override
    {
        if (configuration.width <= 0 || configuration.height <= 0)
            throw ScreenCaptureError(kNotReadable);
        std::lock_guard lock(m_mutex);
        const bool retime = configuration.minimumFrameInterval != m_configuration.minimumFrameInterval;
        m_configuration = configuration;
        if (retime && m_running && !m_failed)
            m_timer = m_clock.scheduleRepeating(m_configuration.minimumFrameInterval, [this] { postTick(); });
    }

    void updateContentFilter(const ContentFilter& filter) override
    {
        if (filter.displayID != m_display.id)
            throw ScreenCaptureError(kDisplayGone);
        std::lock_guard lock(m_mutex);
        m_excluded = filter.excludedAppIDs;
    }

private:
    void setUpDamage()
    {
        xcb_connection_t* c = m_connection->get();
        const auto* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
        const auto* fixesExt = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!damageExt || !damageExt->present || !fixesExt || !fixesExt->present)
            return; // every picture then counts as changed
        XcbReply<xcb_xfixes_query_version_reply_t> fixes(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        XcbReply<xcb_damage_query_version_reply_t> damage(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        if (!fixes || !damage)
            return;
        m_region = xcb_generate_id(c);
        m_damage = xcb_generate_id(c);
        const auto regionCookie = xcb_xfixes_create_region_checked(c, m_region, 0, nullptr);
        const auto damageCookie = xcb_damage_create_checked(c, m_damage, m_connection->root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        XcbReply<xcb_generic_error_t> regionError(xcb_request_check(c, regionCookie));
        XcbReply<xcb_generic_error_t> damageError(xcb_request_check(c, damageCookie));
        if (regionError || damageError) {
            m_region = XCB_NONE;
            m_damage = XCB_NONE;
        }
    }

    void releaseResources()
    {
        m_sws.reset();
        m_spare.reset();
        m_tracker.reset();
        m_grabber.reset();
        if (m_connection && !m_connection->hasError()) {
            xcb_connection_t* c = m_connection->get();
            if (m_damage != XCB_NONE)
                xcb_damage_destroy(c, m_damage);
            if (m_region != XCB_NONE)
                xcb_xfixes_destroy_region(c, m_region);
            xcb_flush(c);
        }
        m_damage = XCB_NONE;
        m_region = XCB_NONE;
        m_connection.reset();
    }

    void postTick()
    {
        if (!m_running || m_failed || m_tickQueued.exchange(true))
            return;
        m_output.sampleQueue().async([this] { tick(); });
    }

    void tick()
    {
        m_tickQueued = false;
        if (!m_running || m_failed)
            return;
        StreamConfiguration configuration;
        QSet<QString> excluded;
        {
            std::lock_guard lock(m_mutex);
            configuration = m_configuration;
            excluded = m_excluded;
        }
        try {
            grabAndDeliver(configuration, excluded);
        } catch (const ScreenCaptureError& e) {
            fail(QString::fromUtf8(e.what()));
        } catch (const std::bad_alloc&) {
            fail(QString::fromUtf8(kNotReadable));
        }
    }

    void fail(const QString& message)
    {
        if (m_failed.exchange(true))
            return;
        {
            std::lock_guard lock(m_mutex);
            m_timer.cancel();
        }
        m_output.streamDidStop(message);
    }

    // Changed rectangles since the last call, in display-local pixels; nothing
    // when damage is not tracked.
    std::optional<std::vector<QRect>> takeDamage()
    {
        xcb_connection_t* c = m_connection->get();
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            // DamageNotify only says "something changed"; the region says what.
        }
        if (m_damage == XCB_NONE)
            return std::nullopt;
        xcb_damage_subtract(c, m_damage, XCB_NONE, m_region);
        XcbReply<xcb_xfixes_fetch_region_reply_t> reply(xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, m_region), nullptr));
        if (!reply)
            throw ScreenCaptureError(m_connection->hasError() ? kConnectionLost : kNotReadable);
        std::vector<QRect> result;
        const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(reply.get());
        const int count = xcb_xfixes_fetch_region_rectangles_length(reply.get());
        for (int i = 0; i < count; ++i) {
            const QRect r = QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).intersected(m_display.frame);
            if (!r.isEmpty())
                result.push_back(r.translated(-m_display.frame.topLeft()));
        }
        return result;
    }

    // The last picture again once nothing downstream holds it: writing a
    // screen's worth of fresh pages costs a page fault every 4 KB, several
    // times the copy itself.
    std::shared_ptr<PixelBuffer> nextPicture(int width, int height)
    {
        if (m_spare && m_spare.use_count() == 1 && m_spare->width() == width && m_spare->height() == height
            && m_spare->format() == m_grabber->format()) {
            // The last holder's release must be seen before we write.
            std::atomic_thread_fence(std::memory_order_acquire);
            return m_spare;
        }
        m_spare = std::make_shared<PixelBuffer>(width, height, m_grabber->format());
        return m_spare;
    }

    std::vector<QRect> hiddenRegion(const QSet<QString>& excluded)
    {
        return X11WindowTracker::hiddenRegion(m_tracker->viewableTopLevels(), excluded);
    }

    void grabAndDeliver(const StreamConfiguration& configuration, const QSet<QString>& excluded)
    {
        if (m_connection->hasError())
            throw ScreenCaptureError(kConnectionLost);
        std::optional<std::vector<QRect>> damage = takeDamage();
        const bool first = m_first;
        bool look = false;
        if (damage && damage->empty() && ++m_quietTicks >= kFullGrabEvery) {
            damage.reset(); // a full look now and then: damage can miss drawing
            look = true;
        }
        if (!first && damage && damage->empty()) {
            // A still screen holds no picture between its rare full grabs.
            if (m_quietTicks >= kSpareKeptForIdleTicks)
                m_spare.reset();
            ScreenSample idle;
            idle.status = ScreenSample::idle;
            idle.contentRect = QRectF(0, 0, configuration.width, configuration.height);
            m_output.streamDidOutput(idle);
            return;
        }

        std::vector<QRect> hidden = hiddenRegion(excluded);
        const QRect& frame = m_display.frame;
        const int w = frame.width();
        const int h = frame.height();
        const std::uint8_t* source = m_grabber->grab();
        const std::vector<QRect> hiddenAfter = hiddenRegion(excluded);
        hidden.insert(hidden.end(), hiddenAfter.begin(), hiddenAfter.end());
        m_first = false;
        m_quietTicks = 0;

        const int outWidth = configuration.width;
        const int outHeight = configuration.height;
        const std::shared_ptr<PixelBuffer> picture = nextPicture(outWidth, outHeight);
        const int sourceStride = m_grabber->stride();
        if (outWidth == w && outHeight == h) {
            for (int y = 0; y < h; ++y)
                std::memcpy(picture->row(y), source + std::size_t(y) * std::size_t(sourceStride), std::size_t(w) * 4);
        } else {
            if (!scalePixels(m_sws, source, sourceStride, QSize(w, h), *picture))
                throw ScreenCaptureError(kNotReadable);
        }

        const double fx = double(outWidth) / w;
        const double fy = double(outHeight) / h;
        for (const QRect& global : hidden) {
            const QRect local = global.intersected(frame).translated(-frame.topLeft());
            if (local.isEmpty())
                continue;
            // Rounded outwards, so scaling never lets an edge of the window through.
            const int x0 = int(std::floor(local.x() * fx));
            const int y0 = int(std::floor(local.y() * fy));
            const int x1 = int(std::ceil((local.x() + local.width()) * fx));
            const int y1 = int(std::ceil((local.y() + local.height()) * fy));
            picture->fillBlack(x0, y0, x1 - x0, y1 - y0);
        }

        ScreenSample sample;
        sample.status = ScreenSample::complete;
        sample.contentRect = QRectF(0, 0, outWidth, outHeight);
        if (!first && damage) {
            std::vector<QRectF> dirty;
            dirty.reserve(damage->size());
            for (const QRect& r : *damage)
                dirty.emplace_back(r.x() * fx, r.y() * fy, r.width() * fx, r.height() * fy);
            sample.dirtyRects = std::move(dirty);
        }
        sample.pixelBuffer = picture;
        m_output.streamDidOutput(sample);
        // A look at a still screen keeps no memory until the next one.
        if (look)
            m_spare.reset();
    }

    const QString m_displayName;
    Clock& m_clock;
    const std::shared_ptr<const AppIdentity> m_identity;
    const DisplayInfo m_display;
    ScreenStreamOutput& m_output;

    std::mutex m_mutex; // guards the three below
    StreamConfiguration m_configuration;
    QSet<QString> m_excluded;
    TimerHandle m_timer;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_tickQueued{false};

    // Used on the output's queue once started.
    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<X11WindowTracker> m_tracker;
    std::unique_ptr<X11ScreenGrabber> m_grabber;
    xcb_damage_damage_t m_damage = XCB_NONE;
    xcb_xfixes_region_t m_region = XCB_NONE;
    ffmpeg::Scaler m_sws;
    bool m_first = true;
    int m_quietTicks = 0; // intervals in a row in which damage reported nothing
    std::shared_ptr<PixelBuffer> m_spare; // the last picture grabbed, reused when free
};

} // namespace

struct ScreenSourceX11::Impl {
    Clock& clock;
    std::shared_ptr<const AppIdentity> identity;
    QString displayName;
    std::unique_ptr<X11Connection> query;
    std::unique_ptr<X11Connection> events;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> changed;
    std::uint8_t randrEventBase = 0;

    X11Connection& queryConnection()
    {
        if (query && query->hasError())
            query.reset();
        if (!query) {
            try {
                query = X11Connection::open(displayName);
            } catch (const X11Error& e) {
                throw ScreenCaptureError(e.what());
            }
        }
        return *query;
    }

    void watchEvents()
    {
        try {
            events = X11Connection::open(displayName);
        } catch (const X11Error& e) {
            qCWarning(lcCapture, "Screen changes cannot be watched: %s", e.what());
            return;
        }
        xcb_connection_t* c = events->get();
        // Monitor changes (xrandr --setmonitor) come only as a ConfigureNotify of the root.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, events->root(), XCB_CW_EVENT_MASK, &mask);
        if (const auto* ext = xcb_get_extension_data(c, &xcb_randr_id); ext && ext->present) {
            XcbReply<xcb_randr_query_version_reply_t> v(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
            randrEventBase = ext->first_event;
            xcb_randr_select_input(c, events->root(),
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                       | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        }
        xcb_flush(c);
        notifier = std::make_unique<QSocketNotifier>(events->fileDescriptor(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { drainEvents(); });
        drainEvents();
    }

    void drainEvents()
    {
        if (!events)
            return;
        xcb_connection_t* c = events->get();
        bool screensChanged = false;
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
                screensChanged |= configure->window == events->root();
            } else if (randrEventBase
                       && (type == randrEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEventBase + XCB_RANDR_NOTIFY)) {
                screensChanged = true;
            }
        }
        if (events->hasError()) {
            qCWarning(lcCapture, "Lost the X connection that watches screen changes");
            notifier.reset();
            events.reset();
            return;
        }
        if (screensChanged && changed)
            changed();
    }
};

ScreenSourceX11::ScreenSourceX11(Clock& clock, std::shared_ptr<const AppIdentity> identity, QString displayName)
    : m_impl(std::make_unique<Impl>(Impl{clock,
                                         identity ? std::move(identity) : std::make_shared<const AppIdentity>(),
                                         std::move(displayName),
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         {},
                                         0}))
{
}

ScreenSourceX11::~ScreenSourceX11() = default;

std::vector<DisplayInfo> ScreenSourceX11::displays()
{
    X11Connection& connection = m_impl->queryConnection();
    std::vector<DisplayInfo> result = x11Monitors(connection);
    if (connection.hasError()) {
        m_impl->query.reset();
        throw ScreenCaptureError(kConnectionLost);
    }
    return result;
}

std::unique_ptr<ScreenStream> ScreenSourceX11::createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                                            ScreenStreamOutput& output)
{
    const std::vector<DisplayInfo> all = displays();
    const auto it = std::find_if(all.begin(), all.end(), [&](const DisplayInfo& d) { return d.id == filter.displayID; });
    if (it == all.end())
        throw ScreenCaptureError(kDisplayGone);
    return std::make_unique<ScreenStreamX11>(m_impl->displayName, m_impl->clock, m_impl->identity, *it, filter, configuration, output);
}

void ScreenSourceX11::setScreensChangedHandler(std::function<void()> handler)
{
    m_impl->changed = std::move(handler);
    if (!m_impl->events)
        m_impl->watchEvents();
}

} // namespace tavrik
