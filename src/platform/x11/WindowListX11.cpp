#include "platform/x11/WindowListX11.h"

#include "platform/identity/AppIdentity.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11WindowTracker.h"

#include <algorithm>
#include <unordered_set>

namespace tavrik {

namespace {

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
// The tracker remembers every window it was asked about; a fresh one is made
// after this many distinct windows so the memory stays bounded.
constexpr std::size_t kTrackerRenewal = 1024;

std::vector<std::uint32_t> cardinals(const XcbReply<xcb_get_property_reply_t>& reply)
{
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

struct WindowListX11::Impl {
    std::shared_ptr<const AppIdentity> identity;
    QString displayName;
    std::mutex mutex;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11WindowTracker> tracker;
    std::unordered_set<xcb_window_t> tracked;

    // Under the mutex. nullptr when the display cannot be reached.
    X11Connection* ensureConnection()
    {
        if (connection && connection->hasError()) {
            tracker.reset();
            connection.reset();
        }
        if (!connection) {
            try {
                connection = X11Connection::open(displayName);
            } catch (const X11Error&) {
                return nullptr;
            }
            tracker = std::make_unique<X11WindowTracker>(*connection, identity);
            tracked.clear();
        }
        return connection.get();
    }

    X11WindowOwner owner(xcb_window_t window)
    {
        if (tracked.size() >= kTrackerRenewal) {
            tracker = std::make_unique<X11WindowTracker>(*connection, identity);
            tracked.clear();
        }
        tracked.insert(window);
        return tracker->ownerOf(window);
    }

    // The managed windows' ids, front to back.
    std::vector<std::uint32_t> frontToBack()
    {
        X11Connection& x = *connection;
        xcb_connection_t* c = x.get();
        XcbReply<xcb_get_property_reply_t> stacking(xcb_get_property_reply(
            c, xcb_get_property(c, 0, x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
        std::vector<std::uint32_t> ids = cardinals(stacking);
        if (ids.empty()) {
            XcbReply<xcb_get_property_reply_t> clients(
                xcb_get_property_reply(c, xcb_get_property(c, 0, x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
            ids = cardinals(clients);
        }
        std::reverse(ids.begin(), ids.end()); // the lists run bottom to top
        return ids;
    }

    // Describes the windows in the given order; `onScreenOnly` leaves out
    // unmapped, minimised and other desktops' windows.
    std::vector<DesktopWindow> describe(const std::vector<std::uint32_t>& ids, bool onScreenOnly)
    {
        X11Connection& x = *connection;
        xcb_connection_t* c = x.get();
        const xcb_atom_t typeAtom = x.atom("_NET_WM_WINDOW_TYPE");
        const xcb_atom_t stateAtom = x.atom("_NET_WM_STATE");
        const xcb_atom_t desktopAtom = x.atom("_NET_WM_DESKTOP");
        const xcb_atom_t nameAtom = x.atom("_NET_WM_NAME");
        const xcb_atom_t extentsAtom = x.atom("_NET_FRAME_EXTENTS");
        const xcb_atom_t utf8 = x.atom("UTF8_STRING");
        const xcb_atom_t hidden = x.atom("_NET_WM_STATE_HIDDEN");
        const xcb_atom_t normal = x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
        const xcb_atom_t dialog = x.atom("_NET_WM_WINDOW_TYPE_DIALOG");
        const std::optional<std::uint32_t> currentDesktop = x.cardinalProperty(x.root(), x.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);

        struct Cookies {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
            xcb_translate_coordinates_cookie_t position;
            xcb_get_property_cookie_t type, state, desktop, name, legacyName, extents;
        };
        std::vector<Cookies> cookies;
        cookies.reserve(ids.size());
        for (const std::uint32_t id : ids) {
            cookies.push_back(
                {xcb_get_window_attributes(c, id), xcb_get_geometry(c, id), xcb_translate_coordinates(c, id, x.root(), 0, 0),
                 xcb_get_property(c, 0, id, typeAtom, XCB_ATOM_ATOM, 0, 32), xcb_get_property(c, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 32),
                 xcb_get_property(c, 0, id, desktopAtom, XCB_ATOM_CARDINAL, 0, 1), xcb_get_property(c, 0, id, nameAtom, utf8, 0, 4096),
                 xcb_get_property(c, 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                 xcb_get_property(c, 0, id, extentsAtom, XCB_ATOM_CARDINAL, 0, 4)});
        }
        std::vector<DesktopWindow> result;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, cookies[i].attributes, nullptr));
            XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, cookies[i].geometry, nullptr));
            XcbReply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, cookies[i].position, nullptr));
            XcbReply<xcb_get_property_reply_t> type(xcb_get_property_reply(c, cookies[i].type, nullptr));
            XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, cookies[i].state, nullptr));
            XcbReply<xcb_get_property_reply_t> desktop(xcb_get_property_reply(c, cookies[i].desktop, nullptr));
            XcbReply<xcb_get_property_reply_t> name(xcb_get_property_reply(c, cookies[i].name, nullptr));
            XcbReply<xcb_get_property_reply_t> legacyName(xcb_get_property_reply(c, cookies[i].legacyName, nullptr));
            XcbReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(c, cookies[i].extents, nullptr));
            if (!attributes || !geometry || !position)
                continue; // gone meanwhile
            const auto states = cardinals(state);
            const auto desktops = cardinals(desktop);
            if (onScreenOnly) {
                if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || std::find(states.begin(), states.end(), hidden) != states.end())
                    continue;
                if (currentDesktop && !desktops.empty() && desktops.front() != kAllDesktops && desktops.front() != *currentDesktop)
                    continue;
            }
            DesktopWindow window;
            window.id = ids[i];
            window.bounds = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
            // Left, right, top, bottom: the title bar and borders a window in
            // front covers others with.
            if (const auto frame = cardinals(extents);
                frame.size() == 4 && std::all_of(frame.begin(), frame.end(), [](std::uint32_t v) { return v < 4096; }))
                window.frame = window.bounds.adjusted(-int(frame[0]), -int(frame[2]), int(frame[1]), int(frame[3]));
            const auto types = cardinals(type);
            window.layer = (types.empty() || types.front() == normal || types.front() == dialog) ? 0 : 1;
            if (name && name->format == 8 && xcb_get_property_value_length(name.get()) > 0)
                window.title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                                 xcb_get_property_value_length(name.get()));
            else if (legacyName && legacyName->format == 8)
                window.title = QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(legacyName.get())),
                                                   xcb_get_property_value_length(legacyName.get()));
            const X11WindowOwner who = owner(ids[i]);
            window.pid = who.pid;
            window.appID = who.appID;
            window.appName = who.appName;
            result.push_back(std::move(window));
        }
        return result;
    }
};

WindowListX11::WindowListX11(std::shared_ptr<const AppIdentity> identity, QString displayName)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->identity = identity ? std::move(identity) : std::make_shared<const AppIdentity>();
    m_impl->displayName = std::move(displayName);
}

WindowListX11::~WindowListX11() = default;

std::vector<DesktopWindow> WindowListX11::windows()
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->ensureConnection())
        return {};
    return m_impl->describe(m_impl->frontToBack(), true);
}

std::vector<DesktopWindow> WindowListX11::managedWindows()
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->ensureConnection())
        return {};
    return m_impl->describe(m_impl->frontToBack(), false);
}

std::optional<DesktopWindow> WindowListX11::activeWindow()
{
    std::lock_guard lock(m_impl->mutex);
    X11Connection* x = m_impl->ensureConnection();
    if (!x)
        return std::nullopt;
    const std::optional<std::uint32_t> active = x->cardinalProperty(x->root(), x->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    std::vector<DesktopWindow> described = m_impl->describe({*active}, false);
    if (described.empty())
        return std::nullopt;
    return described.front();
}

QRect WindowListX11::mainDisplayFrame()
{
    std::lock_guard lock(m_impl->mutex);
    X11Connection* x = m_impl->ensureConnection();
    if (!x)
        return {};
    return x11MonitorFrames(*x).front();
}

} // namespace tavrik
