#include "platform/x11/X11WindowPixels.h"

#include "platform/x11/X11Monitors.h"

#include <xcb/composite.h>

#include <algorithm>

namespace tavrik {

std::optional<X11ClientWindow> x11ClientWindow(X11Connection& connection, xcb_window_t window)
{
    xcb_connection_t* c = connection.get();
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto positionCookie = xcb_translate_coordinates(c, window, connection.root(), 0, 0);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, positionCookie, nullptr));
    if (!geometry || !position || geometry->width == 0 || geometry->height == 0)
        return std::nullopt;
    const xcb_window_t top = x11TopLevelOf(connection, window);
    if (top == XCB_WINDOW_NONE)
        return std::nullopt;
    return X11ClientWindow{top, QRect(position->dst_x, position->dst_y, geometry->width, geometry->height), geometry->depth};
}

X11WindowPixmap::X11WindowPixmap(X11Connection& connection, xcb_pixmap_t pixmap, QPoint clientOffset)
    : m_connection(connection)
    , m_pixmap(pixmap)
    , m_clientOffset(clientOffset)
{
}

X11WindowPixmap::~X11WindowPixmap()
{
    if (!m_connection.hasError()) {
        xcb_free_pixmap(m_connection.get(), m_pixmap);
        xcb_flush(m_connection.get());
    }
}

std::unique_ptr<X11WindowPixmap> X11WindowPixmap::name(X11Connection& connection, const X11ClientWindow& window, xcb_window_t client)
{
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_translate_coordinates_reply_t> offset(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, client, window.top, 0, 0), nullptr));
    if (!offset)
        return nullptr;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window.top, pixmap)));
    if (error)
        return nullptr;
    return std::unique_ptr<X11WindowPixmap>(new X11WindowPixmap(connection, pixmap, QPoint(offset->dst_x, offset->dst_y)));
}

std::vector<QRect> x11CoveringFrames(const std::vector<X11TopLevel>& bottomToTop, xcb_window_t top, const QRect& client)
{
    auto it = std::find_if(bottomToTop.begin(), bottomToTop.end(), [&](const X11TopLevel& t) { return t.window == top; });
    if (it == bottomToTop.end())
        return {client};
    std::vector<QRect> above;
    for (++it; it != bottomToTop.end(); ++it)
        above.push_back(it->frame);
    return above;
}

} // namespace tavrik
