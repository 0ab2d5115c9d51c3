#include "platform/x11/WindowListX11.h"

#include "platform/identity/AppIdentity.h"
#include "platform/x11/X11Monitors.h"
#include "platform/x11/X11WindowTracker.h"

#include <algorithm>
#include <unordered_set>

namespace tavrik {

namespace {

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

struct Extents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// _NET_FRAME_EXTENTS and _GTK_FRAME_EXTENTS: left, right, top, bottom.
std::optional<Extents> extentsOf(const XcbReply<xcb_get_property_reply_t>& reply)
{
    const std::vector<std::uint32_t> values = cardinals(reply);
    if (values.size() != 4 || !std::all_of(values.begin(), values.end(), [](std::uint32_t v) { return v < 4096; }))
        return std::nullopt;
    return Extents{int(values[0]), int(values[1]), int(values[2]), int(values[3])};
}

} // namespace

struct WindowListX11::Impl {
    std::shared_ptr<const AppIdentity> identity;
    QString displayName;
    std::mutex mutex;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11WindowTracker> tracker;
    std::unordered_set<xcb_window_t> tracked;
    WindowSnapshotPtr lastSnapshot; // handed out again while nothing changes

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

    struct Clients {
        std::vector<std::uint32_t> ids; // front to back when stacked
        bool stacked = true;
    };

    // The managed windows' ids. _NET_CLIENT_LIST, the fall-back, runs in
    // the order the windows were mapped, which says nothing of what lies on
    // top.
    Clients clients()
    {
        X11Connection& x = *connection;
        xcb_connection_t* c = x.get();
        XcbReply<xcb_get_property_reply_t> stacking(xcb_get_property_reply(
            c, xcb_get_property(c, 0, x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
        Clients result{cardinals(stacking), true};
        if (result.ids.empty()) {
            XcbReply<xcb_get_property_reply_t> clients(
                xcb_get_property_reply(c, xcb_get_property(c, 0, x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
            result = {cardinals(clients), false};
        }
        std::reverse(result.ids.begin(), result.ids.end()); // the lists run bottom to top
        return result;
    }

    // Menus, tooltips and notifications: override-redirect children of the
    // root, which the window manager neither manages nor lists, shown on top
    // of its clients. Front to back.
    std::vector<DesktopWindow> popups()
    {
        X11Connection& x = *connection;
        xcb_connection_t* c = x.get();
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
        if (!tree)
            return {};
        const QRect screen(0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels);
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> cookies;
        cookies.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            cookies.emplace_back(xcb_get_window_attributes(c, children[i]), xcb_get_geometry(c, children[i]));
        // The tree runs bottom to top. An override-redirect window below
        // every shown managed one (a desktop widget) covers nothing.
        bool belowAll = true;
        std::vector<DesktopWindow> bottomUp;
        for (int i = 0; i < count; ++i) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, cookies[std::size_t(i)].first, nullptr));
            XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, cookies[std::size_t(i)].second, nullptr));
            // Input-only windows (a window manager's edges) draw nothing.
            if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE
                || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
                continue;
            if (!attributes->override_redirect) {
                belowAll = false;
                continue;
            }
            if (belowAll)
                continue;
            DesktopWindow window;
            window.id = children[i];
            // A root child's position is its border's corner.
            window.bounds = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                                  geometry->height + 2 * geometry->border_width);
            // Window managers keep mapped helpers off the screen.
            if (!window.bounds.intersects(screen))
                continue;
            window.layer = 1;
            window.popup = true;
            bottomUp.push_back(std::move(window));
        }
        std::reverse(bottomUp.begin(), bottomUp.end());
        return bottomUp;
    }

    // On screen now, popups first.
    std::vector<DesktopWindow> shown(const Clients& managed)
    {
        std::vector<DesktopWindow> result = popups();
        std::vector<DesktopWindow> listed = describe(managed.ids, true);
        result.insert(result.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
        return result;
    }

    // Describes the windows in the given order; `onScreenOnly` leaves out
    // unmapped and minimised windows. What shows decides, not the desktop
    // numbers: with a workspace per monitor (i3, bspwm) every monitor's
    // current one shows, while a single desktop manager unmaps the windows
    // of the desktops it hides.
    std::vector<DesktopWindow> describe(const std::vector<std::uint32_t>& ids, bool onScreenOnly)
    {
        X11Connection& x = *connection;
        xcb_connection_t* c = x.get();
        const xcb_atom_t typeAtom = x.atom("_NET_WM_WINDOW_TYPE");
        const xcb_atom_t stateAtom = x.atom("_NET_WM_STATE");
        const xcb_atom_t nameAtom = x.atom("_NET_WM_NAME");
        const xcb_atom_t extentsAtom = x.atom("_NET_FRAME_EXTENTS");
        const xcb_atom_t shadowAtom = x.atom("_GTK_FRAME_EXTENTS");
        const xcb_atom_t utf8 = x.atom("UTF8_STRING");
        const xcb_atom_t hidden = x.atom("_NET_WM_STATE_HIDDEN");
        const xcb_atom_t normal = x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
        const xcb_atom_t dialog = x.atom("_NET_WM_WINDOW_TYPE_DIALOG");

        struct Cookies {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
            xcb_translate_coordinates_cookie_t position;
            xcb_get_property_cookie_t type, state, name, legacyName, extents, shadow;
        };
        std::vector<Cookies> cookies;
        cookies.reserve(ids.size());
        for (const std::uint32_t id : ids) {
            cookies.push_back({xcb_get_window_attributes(c, id), xcb_get_geometry(c, id), xcb_translate_coordinates(c, id, x.root(), 0, 0),
                               xcb_get_property(c, 0, id, typeAtom, XCB_ATOM_ATOM, 0, 32),
                               xcb_get_property(c, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 32),
                               xcb_get_property(c, 0, id, nameAtom, utf8, 0, 4096),
                               xcb_get_property(c, 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                               xcb_get_property(c, 0, id, extentsAtom, XCB_ATOM_CARDINAL, 0, 4),
                               xcb_get_property(c, 0, id, shadowAtom, XCB_ATOM_CARDINAL, 0, 4)});
        }
        std::vector<DesktopWindow> result;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, cookies[i].attributes, nullptr));
            XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, cookies[i].geometry, nullptr));
            XcbReply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, cookies[i].position, nullptr));
            XcbReply<xcb_get_property_reply_t> type(xcb_get_property_reply(c, cookies[i].type, nullptr));
            XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, cookies[i].state, nullptr));
            XcbReply<xcb_get_property_reply_t> name(xcb_get_property_reply(c, cookies[i].name, nullptr));
            XcbReply<xcb_get_property_reply_t> legacyName(xcb_get_property_reply(c, cookies[i].legacyName, nullptr));
            XcbReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(c, cookies[i].extents, nullptr));
            XcbReply<xcb_get_property_reply_t> shadow(xcb_get_property_reply(c, cookies[i].shadow, nullptr));
            if (!attributes || !geometry || !position)
                continue; // gone meanwhile
            const auto states = cardinals(state);
            if (onScreenOnly
                && (attributes->map_state != XCB_MAP_STATE_VIEWABLE || std::find(states.begin(), states.end(), hidden) != states.end()))
                continue;
            DesktopWindow window;
            window.id = ids[i];
            window.bounds = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
            // A window drawing its own decorations is that much larger than
            // what shows of it: the margin holds a shadow, or nothing, over
            // its neighbours' pixels.
            if (const auto margin = extentsOf(shadow);
                margin && margin->left + margin->right < window.bounds.width() && margin->top + margin->bottom < window.bounds.height())
                window.bounds = window.bounds.adjusted(margin->left, margin->top, -margin->right, -margin->bottom);
            // The title bar and borders a window in front covers others with.
            if (const auto frame = extentsOf(extents))
                window.frame = window.bounds.adjusted(-frame->left, -frame->top, frame->right, frame->bottom);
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
    return m_impl->shown(m_impl->clients());
}

std::vector<DesktopWindow> WindowListX11::managedWindows()
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->ensureConnection())
        return {};
    return m_impl->describe(m_impl->clients().ids, false);
}

WindowSnapshotPtr WindowListX11::snapshot()
{
    std::lock_guard lock(m_impl->mutex);
    X11Connection* x = m_impl->ensureConnection();
    if (!x)
        return nullptr;
    const Impl::Clients managed = m_impl->clients();
    WindowSnapshot taken;
    taken.windows = m_impl->shown(managed);
    taken.stacked = managed.stacked;
    if (const std::optional<std::uint32_t> active = x->cardinalProperty(x->root(), x->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        active && *active != XCB_WINDOW_NONE) {
        const auto listed =
            std::find_if(taken.windows.begin(), taken.windows.end(), [&](const DesktopWindow& w) { return !w.popup && w.id == *active; });
        if (listed != taken.windows.end()) {
            taken.active = *listed;
        } else if (std::vector<DesktopWindow> described = m_impl->describe({*active}, false); !described.empty()) {
            taken.active = std::move(described.front());
        }
    }
    taken.mainDisplay = x11MonitorFrames(*x).front();
    if (!m_impl->lastSnapshot || !(*m_impl->lastSnapshot == taken))
        m_impl->lastSnapshot = std::make_shared<const WindowSnapshot>(std::move(taken));
    return m_impl->lastSnapshot;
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
