#include "platform/x11/ScreenPicturesX11.h"

#include "platform/desktop/ScreenSource.h"
#include "platform/identity/AppIdentity.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowPixels.h"
#include "platform/x11/X11WindowTracker.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace tavrik {

namespace {

const char* const kNoDisplay = "The screen could not be captured.";
const char* const kWindowGone = "The window is gone.";

// Copies rows of 32-bit pixels into a new buffer; depth 24 leaves the fourth
// byte undefined, so it is set opaque.
std::shared_ptr<PixelBuffer> copyPixels(const std::uint8_t* source, int stride, int width, int height, PixelFormat format)
{
    auto buffer = std::make_shared<PixelBuffer>(width, height, format);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer->row(y);
        std::memcpy(row, source + std::size_t(y) * std::size_t(stride), std::size_t(width) * 4);
        const int alpha = format == PixelFormat::argb ? 0 : 3;
        for (int px = 0; px < width; ++px)
            row[4 * px + alpha] = 255;
    }
    return buffer;
}

void paintBlack(PixelBuffer& buffer, const QRect& area, const std::vector<QRect>& global)
{
    for (const QRect& r : global) {
        const QRect local = r.intersected(area).translated(-area.topLeft());
        if (!local.isEmpty())
            buffer.fillBlack(local.x(), local.y(), local.width(), local.height());
    }
}

} // namespace

struct ScreenPicturesX11::Impl {
    std::shared_ptr<const AppIdentity> identity;
    QString displayName;
    std::mutex mutex;
    std::unique_ptr<X11Connection> connection;

    // Under the mutex. Throws ScreenCaptureError.
    X11Connection& ensureConnection()
    {
        if (connection && connection->hasError())
            connection.reset();
        if (!connection) {
            try {
                connection = X11Connection::open(displayName);
            } catch (const X11Error&) {
                throw ScreenCaptureError(kNoDisplay);
            }
        }
        return *connection;
    }

    // The window's own pixmap, kept by the compositing manager; nullptr when
    // it cannot be had.
    PixelBufferPtr pixmapPicture(X11Connection& x, const X11ClientWindow& target, xcb_window_t window)
    {
        const std::unique_ptr<X11WindowPixmap> pixmap = X11WindowPixmap::name(x, target, window);
        if (!pixmap)
            return nullptr;
        xcb_connection_t* c = x.get();
        const int width = target.client.width();
        const int height = target.client.height();
        XcbReply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap->pixmap(), std::int16_t(pixmap->clientOffset().x()),
                                              std::int16_t(pixmap->clientOffset().y()), width, height, ~0u),
                                nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < width * height * 4)
            return nullptr;
        const xcb_setup_t* setup = xcb_get_setup(c);
        const PixelFormat format = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST ? PixelFormat::bgra : PixelFormat::argb;
        return copyPixels(xcb_get_image_data(image.get()), width * 4, width, height, format);
    }
};

ScreenPicturesX11::ScreenPicturesX11(std::shared_ptr<const AppIdentity> identity, QString displayName)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->identity = identity ? std::move(identity) : std::make_shared<const AppIdentity>();
    m_impl->displayName = std::move(displayName);
}

ScreenPicturesX11::~ScreenPicturesX11() = default;

std::optional<ShareableContent> ScreenPicturesX11::shareableContent()
{
    std::lock_guard lock(m_impl->mutex);
    X11Connection* x = nullptr;
    try {
        x = &m_impl->ensureConnection();
    } catch (const ScreenCaptureError&) {
        return std::nullopt;
    }
    xcb_connection_t* c = x->get();
    XcbReply<xcb_get_property_reply_t> stacking(xcb_get_property_reply(
        c, xcb_get_property(c, 0, x->root(), x->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
    // Without the window manager's list no window can be told apart, so no
    // exclusion could be honoured: refuse rather than picture blindly.
    if (!stacking || stacking->type != XCB_ATOM_WINDOW || stacking->format != 32)
        return std::nullopt;
    const auto* ids = static_cast<const std::uint32_t*>(xcb_get_property_value(stacking.get()));
    ShareableContent content;
    content.windows.assign(ids, ids + xcb_get_property_value_length(stacking.get()) / 4);
    content.displays = x11MonitorFrames(*x);
    return content;
}

PixelBufferPtr ScreenPicturesX11::windowPicture(std::uint32_t window)
{
    std::lock_guard lock(m_impl->mutex);
    X11Connection& x = m_impl->ensureConnection();
    const std::optional<X11ClientWindow> target = x11ClientWindow(x, window);
    if (!target)
        throw ScreenCaptureError(kWindowGone);
    const QRect client = target->client;

    if (x.compositingManagerRuns()) {
        if (PixelBufferPtr picture = m_impl->pixmapPicture(x, *target, window))
            return picture;
    }

    // The root window holds only what is visible: grab the part on screen,
    // then black out what lies off screen or under other windows (read
    // before and after the grab, so a window moving meanwhile stays covered).
    const xcb_screen_t* screen = x.screen();
    const QRect onScreen = client.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    auto buffer = std::make_shared<PixelBuffer>(client.width(), client.height());
    buffer->fillBlack(0, 0, client.width(), client.height());
    if (onScreen.isEmpty())
        return buffer;
    X11WindowTracker tracker(x, m_impl->identity);
    const auto covering = [&] { return x11CoveringFrames(tracker.viewableTopLevels(), target->top, client); };
    std::vector<QRect> covered = covering();
    X11ScreenGrabber grabber(x, onScreen);
    const std::uint8_t* source = grabber.grab();
    const std::vector<QRect> coveredAfter = covering();
    covered.insert(covered.end(), coveredAfter.begin(), coveredAfter.end());
    const auto pixels = copyPixels(source, grabber.stride(), onScreen.width(), onScreen.height(), grabber.format());
    const QPoint at = onScreen.topLeft() - client.topLeft();
    for (int y = 0; y < onScreen.height(); ++y)
        std::memcpy(buffer->row(at.y() + y) + 4 * at.x(), pixels->row(y), std::size_t(onScreen.width()) * 4);
    paintBlack(*buffer, client, covered);
    return buffer;
}

PixelBufferPtr ScreenPicturesX11::displayPicture(const QRect& display, const std::vector<std::uint32_t>& blackWindows,
                                                 const QSet<QString>& blackApps)
{
    std::lock_guard lock(m_impl->mutex);
    X11Connection& x = m_impl->ensureConnection();
    const xcb_screen_t* screen = x.screen();
    const QRect area = display.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (area.isEmpty())
        throw ScreenCaptureError(kNoDisplay);

    std::unordered_set<xcb_window_t> hiddenTops;
    for (const std::uint32_t window : blackWindows) {
        if (const xcb_window_t top = x11TopLevelOf(x, window); top != XCB_WINDOW_NONE)
            hiddenTops.insert(top);
    }
    // As in the capture streams: the region is read before and after the
    // grab and both painted.
    X11WindowTracker tracker(x, m_impl->identity);
    std::vector<QRect> hidden = X11WindowTracker::hiddenRegion(tracker.viewableTopLevels(), blackApps, hiddenTops);
    X11ScreenGrabber grabber(x, area);
    const std::uint8_t* source = grabber.grab();
    const std::vector<QRect> hiddenAfter = X11WindowTracker::hiddenRegion(tracker.viewableTopLevels(), blackApps, hiddenTops);
    hidden.insert(hidden.end(), hiddenAfter.begin(), hiddenAfter.end());
    auto buffer = copyPixels(source, grabber.stride(), area.width(), area.height(), grabber.format());
    paintBlack(*buffer, area, hidden);
    return buffer;
}

} // namespace tavrik
