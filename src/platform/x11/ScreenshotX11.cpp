#include "platform/x11/ScreenshotX11.h"

#include "platform/identity/AppIdentity.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowTracker.h"

#include <cstring>
#include <unordered_set>
#include <mutex>

namespace tavrik {

namespace {

const char* const kNoDisplay = "The screen could not be captured.";

} // namespace

struct ScreenshotX11::Impl {
    std::shared_ptr<const AppIdentity> identity;
    QString displayName;
    std::mutex mutex;
    std::unique_ptr<X11Connection> connection;
};

ScreenshotX11::ScreenshotX11(std::shared_ptr<const AppIdentity> identity, QString displayName)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->identity = identity ? std::move(identity) : std::make_shared<const AppIdentity>();
    m_impl->displayName = std::move(displayName);
}

ScreenshotX11::~ScreenshotX11() = default;

ScreenshotImage ScreenshotX11::grabDisplayUnderPointer(const ScreenshotExclusions& excluded)
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->connection && m_impl->connection->hasError())
        m_impl->connection.reset();
    if (!m_impl->connection) {
        try {
            m_impl->connection = X11Connection::open(m_impl->displayName);
        } catch (const X11Error&) {
            throw ScreenCaptureError(kNoDisplay);
        }
    }
    X11Connection& x = *m_impl->connection;
    xcb_connection_t* c = x.get();

    // Primary first: the first monitor is the one the streams call display 0.
    const std::vector<DisplayInfo> monitors = x11Monitors(x);
    const DisplayInfo* chosen = &monitors.front();
    XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, x.root()), nullptr));
    if (pointer) {
        const QPoint at(pointer->root_x, pointer->root_y);
        for (const DisplayInfo& monitor : monitors) {
            if (monitor.frame.contains(at)) {
                chosen = &monitor;
                break;
            }
        }
    }
    const QRect frame = chosen->frame;
    if (frame.isEmpty())
        throw ScreenCaptureError(kNoDisplay);
    const std::uint32_t displayID = chosen == &monitors.front() ? 0 : chosen->id;

    std::unordered_set<xcb_window_t> hiddenTops;
    for (const std::uint32_t window : excluded.windows) {
        if (const xcb_window_t top = x11TopLevelOf(x, window); top != XCB_WINDOW_NONE)
            hiddenTops.insert(top);
    }
    // Hidden windows are read before and after the grab and both places
    // painted, so a window that moves meanwhile is covered wherever it was.
    X11WindowTracker tracker(x, m_impl->identity);
    std::vector<QRect> hidden = X11WindowTracker::hiddenRegion(tracker.viewableTopLevels(), excluded.apps, hiddenTops);
    X11ScreenGrabber grabber(x, frame); // throws ScreenCaptureError
    const std::uint8_t* source = grabber.grab();
    const std::vector<QRect> hiddenAfter = X11WindowTracker::hiddenRegion(tracker.viewableTopLevels(), excluded.apps, hiddenTops);
    hidden.insert(hidden.end(), hiddenAfter.begin(), hiddenAfter.end());

    auto buffer = std::make_shared<PixelBuffer>(frame.width(), frame.height(), grabber.format());
    for (int y = 0; y < frame.height(); ++y) {
        std::uint8_t* row = buffer->row(y);
        std::memcpy(row, source + std::size_t(y) * std::size_t(grabber.stride()), std::size_t(grabber.stride()));
        if (grabber.format() == PixelFormat::bgra) {
            for (int px = 0; px < frame.width(); ++px)
                row[4 * px + 3] = 255; // depth 24 leaves the fourth byte undefined
        }
    }
    for (const QRect& r : hidden) {
        const QRect local = r.intersected(frame).translated(-frame.topLeft());
        if (!local.isEmpty())
            buffer->fillBlack(local.x(), local.y(), local.width(), local.height());
    }
    return ScreenshotImage{std::move(buffer), frame, displayID};
}

} // namespace tavrik
