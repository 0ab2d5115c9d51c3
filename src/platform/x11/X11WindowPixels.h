#pragma once

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowTracker.h"

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

// Reading one window's pixels, for the screen tools' window pictures and the
// recorder's window capture. A window's own pixmap exists only while a
// compositing manager redirects it; otherwise its area of the root window is
// grabbed and whatever covers it painted black. Redirecting a window
// ourselves is avoided on purpose: the server fills the new pixmap from the
// screen, covering windows included, until the client repaints.

// Where a client window is now.
struct X11ClientWindow {
    xcb_window_t top = XCB_WINDOW_NONE; // the child of the root that holds it
    QRect client; // global pixels
    std::uint8_t depth = 0;
};

// Nothing when the window is gone or has no area.
std::optional<X11ClientWindow> x11ClientWindow(X11Connection& connection, xcb_window_t window);

// A name for the pixmap a compositing manager keeps of a top-level window;
// freed with the object. The client's pixels start at `clientOffset`.
class X11WindowPixmap {
public:
    // Nothing when the window is not redirected (no compositing manager,
    // unmapped) or is gone.
    static std::unique_ptr<X11WindowPixmap> name(X11Connection& connection, const X11ClientWindow& window, xcb_window_t client);
    ~X11WindowPixmap();

    X11WindowPixmap(const X11WindowPixmap&) = delete;
    X11WindowPixmap& operator=(const X11WindowPixmap&) = delete;

    xcb_pixmap_t pixmap() const { return m_pixmap; }
    QPoint clientOffset() const { return m_clientOffset; }

private:
    X11WindowPixmap(X11Connection& connection, xcb_pixmap_t pixmap, QPoint clientOffset);

    X11Connection& m_connection;
    xcb_pixmap_t m_pixmap;
    QPoint m_clientOffset;
};

// The parts of `client` that other windows may cover: the frames of every
// top-level above `top`; all of it when `top` is not viewable (unmapped
// meanwhile: show nothing).
std::vector<QRect> x11CoveringFrames(const std::vector<X11TopLevel>& bottomToTop, xcb_window_t top, const QRect& client);

} // namespace tavrik
