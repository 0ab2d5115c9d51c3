#include "platform/x11/FloatingWindowsX11.h"

#include "common/Log.h"
#include "platform/x11/X11Connection.h"

#include <algorithm>
#include <vector>

namespace tavrik {

namespace {

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;

} // namespace

FloatingWindowsX11::FloatingWindowsX11(QString displayName)
    : m_displayName(std::move(displayName))
{
}

FloatingWindowsX11::~FloatingWindowsX11() = default;

X11Connection* FloatingWindowsX11::connection()
{
    if (m_connection && m_connection->hasError())
        m_connection.reset();
    if (!m_connection) {
        try {
            m_connection = X11Connection::open(m_displayName);
        } catch (const X11Error& error) {
            qCInfo(lcWindows, "Cannot reach the display for a floating panel: %s", error.what());
            return nullptr;
        }
    }
    return m_connection.get();
}

std::optional<QRect> FloatingWindowsX11::frame(std::uint32_t windowID)
{
    if (windowID == XCB_WINDOW_NONE || !connection())
        return std::nullopt;
    xcb_connection_t* c = m_connection->get();
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, windowID);
    const xcb_translate_coordinates_cookie_t originCookie = xcb_translate_coordinates(c, windowID, m_connection->root(), 0, 0);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

bool FloatingWindowsX11::composited()
{
    return connection() && m_connection->compositingManagerRuns();
}

bool FloatingWindowsX11::keepOnAllDesktops(std::uint32_t windowID)
{
    if (windowID == XCB_WINDOW_NONE || !connection())
        return false;
    xcb_connection_t* c = m_connection->get();
    const xcb_atom_t desktop = m_connection->atom("_NET_WM_DESKTOP");
    const xcb_atom_t state = m_connection->atom("_NET_WM_STATE");
    const xcb_atom_t sticky = m_connection->atom("_NET_WM_STATE_STICKY");

    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windowID), nullptr));
    if (!attributes)
        return false;
    if (attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, windowID, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
        // Keep the states the toolkit set (above, skip taskbar).
        std::vector<xcb_atom_t> states;
        XcbReply<xcb_get_property_reply_t> current(
            xcb_get_property_reply(c, xcb_get_property(c, 0, windowID, state, XCB_ATOM_ATOM, 0, 64), nullptr));
        if (current && current->format == 32) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
            states.assign(values, values + xcb_get_property_value_length(current.get()) / 4);
        }
        if (std::find(states.begin(), states.end(), sticky) == states.end())
            states.push_back(sticky);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, windowID, state, XCB_ATOM_ATOM, 32, std::uint32_t(states.size()), states.data());
    } else {
        const auto send = [&](xcb_atom_t type, std::initializer_list<std::uint32_t> data) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = windowID;
            message.type = type;
            std::copy(data.begin(), data.end(), message.data.data32);
            xcb_send_event(c, 0, m_connection->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        };
        send(desktop, {kAllDesktops, kSourceApplication});
        send(state, {kStateAdd, sticky, 0, kSourceApplication});
    }
    // A round trip, so the window manager has the request before a show.
    XcbReply<xcb_get_input_focus_reply_t> synced(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return synced && !m_connection->hasError();
}

} // namespace tavrik
