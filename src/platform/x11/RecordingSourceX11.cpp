#include "platform/x11/RecordingSourceX11.h"

#include "common/Log.h"
#include "platform/desktop/RecordingFrameConverter.h"
#include "platform/identity/AppIdentity.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowPixels.h"
#include "platform/x11/X11WindowTracker.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace tavrik {

namespace {

const char* const kNotReadable = "The screen could not be read.";
const char* const kConnectionLost = "The connection to the display was lost.";
const char* const kDisplayGone = "The display is no longer connected.";
const char* const kAreaOutside = "The area is not on the display.";
const char* const kWindowGone = "The window is gone.";
const char* const kBadSize = "The recording size is not valid.";

// Quiet ticks in a row after which the picture is grabbed anyway: damage
// misses some drawing (direct rendering, some compositing managers). Two
// seconds at 30 frames a second; a look costs a grab and a conversion, which
// a still screen's budget (5 % of a core) holds at this pace.
constexpr int kLookEvery = 60;
// How far around the recorded rectangle a pointer still shows in it: a
// cursor image reaches this far from its hot spot.
constexpr int kCursorReach = 64;

std::unique_ptr<X11Connection> connect(const QString& displayName)
{
    try {
        return X11Connection::open(displayName);
    } catch (const X11Error& e) {
        throw ScreenCaptureError(e.what());
    }
}

// What a target shows now, in global pixels. Throws ScreenCaptureError when
// it is gone.
struct ResolvedTarget {
    QRect rect;
    X11ClientWindow window; // window targets
};

ResolvedTarget resolve(X11Connection& x, const RecordingTarget& target)
{
    if (target.kind == RecordingTarget::Kind::window) {
        const std::optional<X11ClientWindow> window = x11ClientWindow(x, target.window);
        if (!window)
            throw ScreenCaptureError(x.hasError() ? kConnectionLost : kWindowGone);
        return {window->client, *window};
    }
    const std::vector<DisplayInfo> monitors = x11Monitors(x);
    if (x.hasError())
        throw ScreenCaptureError(kConnectionLost);
    const auto it = std::find_if(monitors.begin(), monitors.end(), [&](const DisplayInfo& d) { return d.id == target.displayID; });
    if (it == monitors.end())
        throw ScreenCaptureError(kDisplayGone);
    if (target.kind == RecordingTarget::Kind::display)
        return {it->frame, {}};
    // The area is in the monitor's own pixels; what lies outside it is not recorded.
    const QRect area = target.area.translated(it->frame.topLeft()).intersected(it->frame);
    if (area.isEmpty())
        throw ScreenCaptureError(kAreaOutside);
    return {area, {}};
}

// Paints the parts of `global` inside `area` black in pixels of that area.
void blackOut(std::uint8_t* pixels, int stride, const QRect& area, const std::vector<QRect>& global)
{
    for (const QRect& r : global) {
        const QRect local = r.intersected(area).translated(-area.topLeft());
        for (int y = local.top(); y <= local.bottom(); ++y)
            std::memset(pixels + std::size_t(y) * std::size_t(stride) + std::size_t(local.x()) * 4, 0, std::size_t(local.width()) * 4);
    }
}

// 32-bit pixels of one picture about to be converted; `origin` is where its
// top-left pixel sits on the screen (for the cursor).
struct Picture {
    std::uint8_t* pixels = nullptr;
    int stride = 0;
    QSize size;
    QPoint origin;
};

class RecordingStreamX11 final : public RecordingStream {
public:
    RecordingStreamX11(const QString& displayName, std::shared_ptr<const AppIdentity> identity, const RecordingTarget& target,
                       const RecordingCapture& capture, RecordingSource::FrameSink sink, RecordingSource::Stopped stopped)
        : m_target(target)
        , m_capture(capture)
        , m_sink(std::move(sink))
        , m_stopped(std::move(stopped))
    {
        m_x = connect(displayName);
        m_tracker = std::make_unique<X11WindowTracker>(*m_x, std::move(identity));
        const ResolvedTarget resolved = resolve(*m_x, m_target);
        m_rect = resolved.rect;
        m_window = resolved.window;
        m_format = grabberFor(m_rect).format(); // throws on a depth we cannot read
        watch();
    }

    ~RecordingStreamX11() override
    {
        stop();
        m_grabber.reset(); // detaches its segment while the connection lives
    }

    void start()
    {
        m_thread = std::thread([this] { run(); });
    }

    void stop() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

    RecordingStreamCounts counts() const override { return {m_frames.load(), m_quietTicks.load()}; }

private:
    // What the events since the last tick said.
    struct Changes {
        bool rootDamage = false;
        bool windowDamage = false;
        bool cursor = false;
        bool layout = false; // monitors, the root's or the window's geometry
        bool windowGone = false;

        bool any() const { return rootDamage || windowDamage || cursor || layout; }
    };

    // On the constructing thread, before the capture's thread starts.
    void watch()
    {
        xcb_connection_t* c = m_x->get();
        const xcb_window_t root = m_x->root();
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &structure);
        if (m_target.kind == RecordingTarget::Kind::window)
            xcb_change_window_attributes(c, m_target.window, XCB_CW_EVENT_MASK, &structure);
        if (const auto* randr = xcb_get_extension_data(c, &xcb_randr_id); randr && randr->present) {
            XcbReply<xcb_randr_query_version_reply_t> v(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
            m_randrEvent = randr->first_event;
            xcb_randr_select_input(c, root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
        }

        const auto* fixesExt = xcb_get_extension_data(c, &xcb_xfixes_id);
        const auto* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
        if (fixesExt && fixesExt->present) {
            XcbReply<xcb_xfixes_query_version_reply_t> fixes(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
            if (fixes && fixes->major_version >= 2) {
                m_fixesEvent = fixesExt->first_event;
                xcb_xfixes_select_cursor_input(c, root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
            }
        }
        if (m_fixesEvent && damageExt && damageExt->present) {
            XcbReply<xcb_damage_query_version_reply_t> damage(
                xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
            if (damage) {
                m_damageEvent = damageExt->first_event;
                m_region = xcb_generate_id(c);
                m_rootDamage = xcb_generate_id(c);
                xcb_xfixes_create_region(c, m_region, 0, nullptr);
                xcb_damage_create(c, m_rootDamage, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                if (m_target.kind == RecordingTarget::Kind::window) {
                    // Drawing into a redirected (or covered) window never reaches the root.
                    m_windowDamage = xcb_generate_id(c);
                    xcb_damage_create(c, m_windowDamage, m_target.window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                }
            }
        }
        xcb_flush(c);
    }

    void run()
    {
        ::pthread_setname_np(::pthread_self(), "recorder");
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                if (m_wake.wait_until(lock, next, [this] { return m_stopping; }))
                    return;
            }
            QString ended;
            try {
                tick();
            } catch (const ScreenCaptureError& e) {
                ended = QString::fromUtf8(m_x->hasError() ? kConnectionLost : e.what());
            } catch (const std::exception& e) {
                qCWarning(lcCapture, "The screen recording failed: %s", e.what());
                ended = QString::fromUtf8(kNotReadable);
            }
            if (!ended.isEmpty()) {
                bool stopping = false;
                {
                    std::lock_guard lock(m_mutex);
                    stopping = m_stopping;
                }
                if (!stopping && m_stopped)
                    m_stopped(ended);
                return;
            }
            // A tick that ran long moves the next one; no burst to catch up.
            next = std::max(next + m_capture.interval, std::chrono::steady_clock::now());
        }
    }

    // Throws ScreenCaptureError when the capture ends.
    void tick()
    {
        if (m_x->hasError())
            throw ScreenCaptureError(kConnectionLost);
        const Changes changes = drainEvents();
        if (changes.windowGone)
            throw ScreenCaptureError(kWindowGone);
        bool changed = m_first || m_rootDamage == XCB_NONE;
        const bool window = m_target.kind == RecordingTarget::Kind::window;
        // A window moves without a word to us when no compositing manager
        // runs; whatever happened, its place is read again.
        if (changes.layout || (window && changes.any())) {
            const ResolvedTarget resolved = resolve(*m_x, m_target);
            changed |= resolved.rect != m_rect;
            m_rect = resolved.rect;
            m_window = resolved.window;
        }
        if (changes.rootDamage)
            changed |= rootDamageTouches(m_rect);
        if (changes.windowDamage) {
            xcb_damage_subtract(m_x->get(), m_windowDamage, XCB_NONE, XCB_NONE);
            changed = true;
        }
        changed |= pointerShows(changes.cursor);

        bool look = false;
        if (!changed) {
            if (++m_quietRun < kLookEvery) {
                ++m_quietTicks;
                return;
            }
            look = true;
        }
        m_quietRun = 0;
        RecordingFramePtr frame = grabFrame();
        if (look && m_last && m_last->nv12 == frame->nv12) {
            ++m_quietTicks;
            return;
        }
        m_first = false;
        m_last = frame;
        ++m_frames;
        m_sink(std::move(frame));
    }

    Changes drainEvents()
    {
        Changes changes;
        xcb_connection_t* c = m_x->get();
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (m_damageEvent && type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
                (notify->damage == m_windowDamage ? changes.windowDamage : changes.rootDamage) = true;
            } else if (m_fixesEvent && type == m_fixesEvent + XCB_XFIXES_CURSOR_NOTIFY) {
                changes.cursor = true;
            } else if (m_randrEvent && (type == m_randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_randrEvent + XCB_RANDR_NOTIFY)) {
                changes.layout = true;
            } else if (type == XCB_DESTROY_NOTIFY) {
                changes.windowGone |= reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window == m_target.window;
            } else if (type == XCB_CONFIGURE_NOTIFY || type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY) {
                changes.layout = true;
            }
        }
        return changes;
    }

    // Whether the root's damage since the last call touches `rect`; clears it.
    bool rootDamageTouches(const QRect& rect)
    {
        xcb_connection_t* c = m_x->get();
        xcb_damage_subtract(c, m_rootDamage, XCB_NONE, m_region);
        XcbReply<xcb_xfixes_fetch_region_reply_t> reply(xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, m_region), nullptr));
        if (!reply)
            throw ScreenCaptureError(kNotReadable);
        const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(reply.get());
        const int count = xcb_xfixes_fetch_region_rectangles_length(reply.get());
        for (int i = 0; i < count; ++i) {
            if (QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).intersects(rect))
                return true;
        }
        return false;
    }

    // Whether the pointer moved (or changed its shape) where the recording
    // shows it.
    bool pointerShows(bool shapeChanged)
    {
        xcb_connection_t* c = m_x->get();
        XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_x->root()), nullptr));
        if (!pointer)
            throw ScreenCaptureError(kNotReadable);
        const QPoint at(pointer->root_x, pointer->root_y);
        const QRect reach = m_rect.adjusted(-kCursorReach, -kCursorReach, kCursorReach, kCursorReach);
        const bool shows = (at != m_pointer || shapeChanged) && (reach.contains(at) || reach.contains(m_pointer));
        m_pointer = at;
        return shows;
    }

    X11ScreenGrabber& grabberFor(const QRect& area)
    {
        if (!m_grabber || m_grabber->area() != area)
            m_grabber = std::make_unique<X11ScreenGrabber>(*m_x, area);
        return *m_grabber;
    }

    RecordingFramePtr grabFrame()
    {
        const auto time = std::chrono::steady_clock::now();
        Picture picture = m_target.kind == RecordingTarget::Kind::window ? grabWindow() : grabScreen();
        drawCursor(picture);
        return convert(picture, time);
    }

    Picture grabScreen()
    {
        std::vector<QRect> hidden = X11WindowTracker::hiddenRegion(m_tracker->viewableTopLevels(), m_capture.excludedAppIDs);
        X11ScreenGrabber& grabber = grabberFor(m_rect);
        std::uint8_t* pixels = grabber.grab();
        const std::vector<QRect> after = X11WindowTracker::hiddenRegion(m_tracker->viewableTopLevels(), m_capture.excludedAppIDs);
        hidden.insert(hidden.end(), after.begin(), after.end());
        blackOut(pixels, grabber.stride(), m_rect, hidden);
        return {pixels, grabber.stride(), m_rect.size(), m_rect.topLeft()};
    }

    Picture blankWindow()
    {
        const QRect& client = m_window.client;
        m_canvas.assign(std::size_t(client.width()) * std::size_t(client.height()) * 4, 0);
        return {m_canvas.data(), client.width() * 4, client.size(), client.topLeft()};
    }

    Picture grabWindow()
    {
        const QRect& client = m_window.client;
        const std::vector<X11TopLevel> tops = m_tracker->viewableTopLevels();
        const auto top = std::find_if(tops.begin(), tops.end(), [&](const X11TopLevel& t) { return t.window == m_window.top; });
        if (top != tops.end() && !X11WindowTracker::hiddenRegion({*top}, m_capture.excludedAppIDs).empty())
            return blankWindow();

        if ((m_window.depth == 24 || m_window.depth == 32) && m_x->compositingManagerRuns()) {
            if (const auto pixmap = X11WindowPixmap::name(*m_x, m_window, m_target.window)) {
                X11ScreenGrabber& grabber = grabberFor(client);
                try {
                    return {grabber.grab(pixmap->pixmap(), pixmap->clientOffset()), grabber.stride(), client.size(), client.topLeft()};
                } catch (const ScreenCaptureError&) {
                    if (m_x->hasError())
                        throw;
                    // Unredirected meanwhile: read the screen instead.
                }
            }
        }

        const xcb_screen_t* screen = m_x->screen();
        const QRect onScreen = client.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
        if (onScreen.isEmpty())
            return blankWindow();
        std::vector<QRect> covered = x11CoveringFrames(tops, m_window.top, client);
        X11ScreenGrabber& grabber = grabberFor(onScreen);
        std::uint8_t* pixels = grabber.grab();
        const std::vector<QRect> after = x11CoveringFrames(m_tracker->viewableTopLevels(), m_window.top, client);
        covered.insert(covered.end(), after.begin(), after.end());
        blackOut(pixels, grabber.stride(), onScreen, covered);
        if (onScreen == client)
            return {pixels, grabber.stride(), client.size(), client.topLeft()};
        // Partly off the screen: what is off it stays black.
        Picture whole = blankWindow();
        const QPoint at = onScreen.topLeft() - client.topLeft();
        for (int y = 0; y < onScreen.height(); ++y)
            std::memcpy(whole.pixels + std::size_t(at.y() + y) * std::size_t(whole.stride) + std::size_t(at.x()) * 4,
                        pixels + std::size_t(y) * std::size_t(grabber.stride()), std::size_t(onScreen.width()) * 4);
        return whole;
    }

    // The XFixes cursor image, premultiplied ARGB, laid over the picture.
    void drawCursor(Picture& picture)
    {
        if (!m_fixesEvent)
            return;
        xcb_connection_t* c = m_x->get();
        XcbReply<xcb_xfixes_get_cursor_image_reply_t> cursor(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
        if (!cursor)
            return;
        const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
        if (xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get()) < int(cursor->width) * int(cursor->height))
            return;
        const QRect placed(cursor->x - cursor->xhot - picture.origin.x(), cursor->y - cursor->yhot - picture.origin.y(), cursor->width,
                           cursor->height);
        const QRect visible = placed.intersected(QRect(QPoint(0, 0), picture.size));
        // Byte offsets of red, green and blue in the picture's pixels.
        const int r = m_format == PixelFormat::argb ? 1 : 2;
        const int g = m_format == PixelFormat::argb ? 2 : 1;
        const int b = m_format == PixelFormat::argb ? 3 : 0;
        for (int y = visible.top(); y <= visible.bottom(); ++y) {
            const std::uint32_t* source = image + std::size_t(y - placed.y()) * cursor->width;
            std::uint8_t* row = picture.pixels + std::size_t(y) * std::size_t(picture.stride);
            for (int x = visible.left(); x <= visible.right(); ++x) {
                const std::uint32_t s = source[x - placed.x()];
                const std::uint32_t alpha = s >> 24;
                if (alpha == 0)
                    continue;
                std::uint8_t* d = row + std::size_t(x) * 4;
                const std::uint32_t keep = 255 - alpha;
                d[r] = std::uint8_t(std::min<std::uint32_t>(255, ((s >> 16) & 0xff) + (d[r] * keep + 127) / 255));
                d[g] = std::uint8_t(std::min<std::uint32_t>(255, ((s >> 8) & 0xff) + (d[g] * keep + 127) / 255));
                d[b] = std::uint8_t(std::min<std::uint32_t>(255, (s & 0xff) + (d[b] * keep + 127) / 255));
            }
        }
    }

    RecordingFramePtr convert(const Picture& picture, std::chrono::steady_clock::time_point time)
    {
        return m_converter.convert({picture.pixels, picture.stride, picture.size, m_format}, m_capture.outputSize, time);
    }

    const RecordingTarget m_target;
    const RecordingCapture m_capture;
    const RecordingSource::FrameSink m_sink;
    const RecordingSource::Stopped m_stopped;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false; // under the mutex
    std::thread m_thread;
    std::atomic<std::uint64_t> m_frames{0};
    std::atomic<std::uint64_t> m_quietTicks{0};

    // Set up before the thread starts, then used only on it.
    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<X11WindowTracker> m_tracker;
    std::unique_ptr<X11ScreenGrabber> m_grabber;
    PixelFormat m_format = PixelFormat::bgra;
    std::uint8_t m_damageEvent = 0; // 0: no damage tracking, every tick grabs
    std::uint8_t m_fixesEvent = 0; // 0: no XFixes (no cursor, no damage)
    std::uint8_t m_randrEvent = 0;
    xcb_damage_damage_t m_rootDamage = XCB_NONE;
    xcb_damage_damage_t m_windowDamage = XCB_NONE;
    xcb_xfixes_region_t m_region = XCB_NONE;
    QRect m_rect; // what is recorded, global pixels
    X11ClientWindow m_window; // window targets
    QPoint m_pointer{-1, -1};
    bool m_first = true;
    int m_quietRun = 0;
    RecordingFramePtr m_last;
    std::vector<std::uint8_t> m_canvas; // a window picture that is not one grab
    RecordingFrameConverter m_converter;
};

} // namespace

struct RecordingSourceX11::Impl {
    std::shared_ptr<const AppIdentity> identity;
    QString displayName;
    std::unique_ptr<X11Connection> query;

    X11Connection& connection()
    {
        if (query && query->hasError())
            query.reset();
        if (!query)
            query = connect(displayName);
        return *query;
    }
};

RecordingSourceX11::RecordingSourceX11(std::shared_ptr<const AppIdentity> identity, QString displayName)
    : m_impl(std::make_unique<Impl>(
        Impl{identity ? std::move(identity) : std::make_shared<const AppIdentity>(), std::move(displayName), nullptr}))
{
}

RecordingSourceX11::~RecordingSourceX11() = default;

std::vector<DisplayInfo> RecordingSourceX11::displays()
{
    X11Connection& x = m_impl->connection();
    std::vector<DisplayInfo> result = x11Monitors(x);
    if (x.hasError())
        throw ScreenCaptureError(kConnectionLost);
    return result;
}

std::uint32_t RecordingSourceX11::displayUnderPointer()
{
    try {
        const std::vector<DisplayInfo> all = displays();
        xcb_connection_t* c = m_impl->connection().get();
        XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_impl->query->root()), nullptr));
        if (pointer) {
            const QPoint at(pointer->root_x, pointer->root_y);
            for (const DisplayInfo& display : all) {
                if (display.frame.contains(at))
                    return display.id;
            }
        }
        return all.front().id; // primary first; x11Monitors never returns none
    } catch (const ScreenCaptureError& e) {
        qCWarning(lcCapture, "The display under the pointer is unknown: %s", e.what());
        return 0;
    }
}

QSize RecordingSourceX11::contentSize(const RecordingTarget& target)
{
    return resolve(m_impl->connection(), target).rect.size();
}

std::unique_ptr<RecordingStream> RecordingSourceX11::start(const RecordingTarget& target, const RecordingCapture& capture, FrameSink sink,
                                                           Stopped stopped)
{
    const QSize out = capture.outputSize;
    if (out.width() < 2 || out.height() < 2 || out.width() % 2 || out.height() % 2 || capture.interval.count() <= 0)
        throw ScreenCaptureError(kBadSize);
    auto stream =
        std::make_unique<RecordingStreamX11>(m_impl->displayName, m_impl->identity, target, capture, std::move(sink), std::move(stopped));
    stream->start();
    return stream;
}

} // namespace tavrik
