#include "platform/wayland/ScreenshotWayland.h"

#include "platform/wayland/ScreenshotPortal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace tavrik {

namespace {

const char* const kNoDisplay = "The screen could not be captured.";
const char* const kWindowGone = "The window is gone.";
const char* const kWindowPlaceUnknown = "This desktop does not tell where the window is, so it cannot be pictured alone.";

// A display's picture and the global area it shows; pixels may be denser
// than global units (a scaled output).
struct DisplayShot {
    PixelBufferPtr pixels;
    QRect frame;

    // Global rectangle -> pixel rectangle of this picture.
    QRect toPixels(const QRect& global) const
    {
        const QRect local = global.intersected(frame).translated(-frame.topLeft());
        if (local.isEmpty())
            return {};
        const double sx = double(pixels->width()) / frame.width();
        const double sy = double(pixels->height()) / frame.height();
        const int x0 = int(local.left() * sx);
        const int y0 = int(local.top() * sy);
        const int x1 = int(std::ceil((local.right() + 1) * sx));
        const int y1 = int(std::ceil((local.bottom() + 1) * sy));
        return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)).intersected(QRect(0, 0, pixels->width(), pixels->height()));
    }
};

std::shared_ptr<PixelBuffer> crop(const PixelBuffer& source, const QRect& area)
{
    auto buffer = std::make_shared<PixelBuffer>(area.width(), area.height(), source.format());
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(buffer->row(y), source.row(area.y() + y) + std::size_t(area.x()) * 4, std::size_t(area.width()) * 4);
    return buffer;
}

// The live stream's frame as BGRA; null when its byte order is unknown.
PixelBufferPtr asBgra(PixelBufferPtr frame)
{
    if (!frame || frame->format() == PixelFormat::bgra)
        return frame;
    if (frame->format() != PixelFormat::argb)
        return nullptr;
    auto buffer = std::make_shared<PixelBuffer>(frame->width(), frame->height(), PixelFormat::bgra);
    for (int y = 0; y < frame->height(); ++y) {
        const std::uint8_t* in = frame->row(y);
        std::uint8_t* out = buffer->row(y);
        for (int x = 0; x < frame->width(); ++x) {
            out[4 * x] = in[4 * x + 3];
            out[4 * x + 1] = in[4 * x + 2];
            out[4 * x + 2] = in[4 * x + 1];
            out[4 * x + 3] = 255;
        }
    }
    return buffer;
}

std::vector<DisplayInfo> displaysOf(const WaylandStillSources& sources)
{
    std::vector<DisplayInfo> displays = sources.displays ? sources.displays() : std::vector<DisplayInfo>{};
    if (displays.empty() && sources.windows) {
        if (const QRect main = sources.windows->mainDisplayFrame(); !main.isEmpty())
            displays.push_back(DisplayInfo{0, {}, main, true});
    }
    return displays;
}

const DisplayInfo* displayAt(const std::vector<DisplayInfo>& displays, const QPoint& point)
{
    for (const DisplayInfo& display : displays) {
        if (display.frame.contains(point))
            return &display;
    }
    return nullptr;
}

// Throws ScreenCaptureError.
DisplayShot shoot(const WaylandStillSources& sources, const std::vector<DisplayInfo>& displays, const DisplayInfo& chosen)
{
    if (sources.liveFrame) {
        if (PixelBufferPtr frame = asBgra(sources.liveFrame(chosen.id)))
            return {std::move(frame), chosen.frame};
    }
    if (!sources.portal)
        throw ScreenCaptureError(kNoDisplay);
    PixelBufferPtr whole = sources.portal->take();
    // The portal pictures the whole layout: cut the display out when the
    // sizes say where it lies, else take the picture as that display's.
    QRect layout;
    for (const DisplayInfo& display : displays)
        layout |= display.frame;
    if (displays.size() > 1 && whole->width() == layout.width() && whole->height() == layout.height())
        return {crop(*whole, chosen.frame.translated(-layout.topLeft())), chosen.frame};
    return {std::move(whole), chosen.frame};
}

// The listed windows that must not be seen: asked for by id or app, and this
// process's own (known only when the front window is ours). A window without
// known bounds hides its whole display.
std::vector<QRect> hiddenAreas(const WaylandStillSources& sources, const QRect& display, const std::vector<std::uint32_t>& ids,
                               const QSet<QString>& apps)
{
    std::vector<QRect> hidden;
    if (!sources.windows)
        return hidden;
    const qint64 self = ::getpid();
    for (const DesktopWindow& window : sources.windows->windows()) {
        const bool excluded = std::find(ids.begin(), ids.end(), window.id) != ids.end()
            || (!window.appID.isEmpty() && apps.contains(window.appID)) || window.pid == self;
        if (excluded)
            hidden.push_back(window.bounds.isEmpty() ? display : window.bounds);
    }
    return hidden;
}

PixelBufferPtr painted(const DisplayShot& shot, const std::vector<QRect>& hidden)
{
    std::vector<QRect> areas;
    for (const QRect& r : hidden) {
        if (const QRect area = shot.toPixels(r); !area.isEmpty())
            areas.push_back(area);
    }
    if (areas.empty())
        return shot.pixels; // shared read-only: the stream's frame stays untouched
    auto buffer = crop(*shot.pixels, QRect(0, 0, shot.pixels->width(), shot.pixels->height()));
    for (const QRect& area : areas)
        buffer->fillBlack(area.x(), area.y(), area.width(), area.height());
    return buffer;
}

} // namespace

ScreenshotWayland::ScreenshotWayland(WaylandStillSources sources)
    : m_sources(std::move(sources))
{
}

ScreenshotImage ScreenshotWayland::grabDisplayUnderPointer(const ScreenshotExclusions& excluded)
{
    const std::vector<DisplayInfo> displays = displaysOf(m_sources);
    if (displays.empty())
        throw ScreenCaptureError(kNoDisplay);
    const DisplayInfo* chosen = &displays.front();
    if (m_sources.windows) {
        if (const std::optional<DesktopWindow> front = m_sources.windows->activeWindow(); front && !front->bounds.isEmpty()) {
            if (const DisplayInfo* at = displayAt(displays, front->bounds.center()))
                chosen = at;
        }
    }
    const DisplayShot shot = shoot(m_sources, displays, *chosen);
    const PixelBufferPtr pixels = painted(shot, hiddenAreas(m_sources, chosen->frame, excluded.windows, excluded.apps));
    return ScreenshotImage{pixels, chosen->frame, chosen == &displays.front() ? 0 : chosen->id};
}

ScreenPicturesWayland::ScreenPicturesWayland(WaylandStillSources sources)
    : m_sources(std::move(sources))
{
}

std::optional<ShareableContent> ScreenPicturesWayland::shareableContent()
{
    // Without the window list no exclusion could be honoured: nothing may be
    // pictured then, as on X11.
    const std::vector<DisplayInfo> displays = displaysOf(m_sources);
    if (displays.empty() || !m_sources.windows)
        return std::nullopt;
    ShareableContent content;
    for (const DisplayInfo& display : displays)
        content.displays.push_back(display.frame);
    for (const DesktopWindow& window : m_sources.windows->windows())
        content.windows.push_back(window.id);
    return content;
}

PixelBufferPtr ScreenPicturesWayland::windowPicture(std::uint32_t window)
{
    if (!m_sources.windows)
        throw ScreenCaptureError(kWindowGone);
    const std::vector<DesktopWindow> windows = m_sources.windows->windows();
    const auto it = std::find_if(windows.begin(), windows.end(), [&](const DesktopWindow& w) { return w.id == window; });
    if (it == windows.end())
        throw ScreenCaptureError(kWindowGone);
    const std::vector<DisplayInfo> displays = displaysOf(m_sources);
    const QRect bounds = it->bounds;
    // Bounds equal to a whole display are the window list's stand-in for
    // "unknown": cutting them out would show every other window too.
    const bool known =
        !bounds.isEmpty() && std::none_of(displays.begin(), displays.end(), [&](const DisplayInfo& d) { return d.frame == bounds; });
    const DisplayInfo* display = known ? displayAt(displays, bounds.center()) : nullptr;
    if (!display)
        throw ScreenCaptureError(kWindowPlaceUnknown);
    const DisplayShot shot = shoot(m_sources, displays, *display);
    const QRect area = shot.toPixels(bounds);
    if (area.isEmpty())
        throw ScreenCaptureError(kWindowPlaceUnknown);
    return crop(*shot.pixels, area);
}

PixelBufferPtr ScreenPicturesWayland::displayPicture(const QRect& display, const std::vector<std::uint32_t>& blackWindows,
                                                     const QSet<QString>& blackApps)
{
    const std::vector<DisplayInfo> displays = displaysOf(m_sources);
    const DisplayInfo* chosen = nullptr;
    int overlap = 0;
    for (const DisplayInfo& d : displays) {
        const QRect common = d.frame.intersected(display);
        if (common.width() * common.height() > overlap) {
            overlap = common.width() * common.height();
            chosen = &d;
        }
    }
    if (!chosen)
        throw ScreenCaptureError(kNoDisplay);
    DisplayShot shot = shoot(m_sources, displays, *chosen);
    shot.pixels = painted(shot, hiddenAreas(m_sources, chosen->frame, blackWindows, blackApps));
    if (display.contains(chosen->frame))
        return shot.pixels;
    return crop(*shot.pixels, shot.toPixels(display));
}

} // namespace tavrik
