#include "platform/x11/X11Connection.h"

#include <xcb/composite.h>

#include <cstring>

namespace tavrik {

std::unique_ptr<X11Connection> X11Connection::open(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        throw X11Error("Cannot connect to the X display.");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem || !it.data) {
        xcb_disconnect(connection);
        throw X11Error("The X display has no screen.");
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection, it.data, screenNumber));
}

X11Connection::X11Connection(xcb_connection_t* connection, xcb_screen_t* screen, int screenNumber)
    : m_connection(connection)
    , m_screen(screen)
    , m_screenNumber(screenNumber)
{
}

X11Connection::~X11Connection()
{
    xcb_disconnect(m_connection);
}

xcb_atom_t X11Connection::atom(const char* name)
{
    {
        std::lock_guard lock(m_atomMutex);
        if (const auto it = m_atoms.find(name); it != m_atoms.end())
            return it->second;
    }
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    std::lock_guard lock(m_atomMutex);
    m_atoms[name] = reply->atom;
    return reply->atom;
}

std::optional<std::uint32_t> X11Connection::cardinalProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

bool X11Connection::compositingManagerRuns()
{
    const auto* composite = xcb_get_extension_data(m_connection, &xcb_composite_id);
    if (!composite || !composite->present)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    const auto ownerCookie = xcb_get_selection_owner(m_connection, atom(name.constData()));
    // Window pixmaps (NameWindowPixmap) need Composite 0.2.
    const auto versionCookie = xcb_composite_query_version(m_connection, 0, 2);
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(m_connection, ownerCookie, nullptr));
    XcbReply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(m_connection, versionCookie, nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 2))
        return false;
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool X11Connection::isXwayland()
{
    static constexpr char kName[] = "XWAYLAND";
    XcbReply<xcb_query_extension_reply_t> reply(
        xcb_query_extension_reply(m_connection, xcb_query_extension(m_connection, sizeof(kName) - 1, kName), nullptr));
    return reply && reply->present;
}

} // namespace tavrik
