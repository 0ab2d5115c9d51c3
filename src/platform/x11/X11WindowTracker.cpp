#include "platform/x11/X11WindowTracker.h"

#include <QFile>

#include <unistd.h>

namespace tavrik {

void subtractRect(std::vector<QRect>& region, const QRect& cut)
{
    std::vector<QRect> result;
    result.reserve(region.size() + 4);
    for (const QRect& r : region) {
        const QRect overlap = r.intersected(cut);
        if (overlap.isEmpty()) {
            result.push_back(r);
            continue;
        }
        // Up to four pieces: the bands above and below the overlap, then the
        // parts left and right of it.
        if (overlap.top() > r.top())
            result.emplace_back(r.left(), r.top(), r.width(), overlap.top() - r.top());
        if (overlap.bottom() < r.bottom())
            result.emplace_back(r.left(), overlap.bottom() + 1, r.width(), r.bottom() - overlap.bottom());
        if (overlap.left() > r.left())
            result.emplace_back(r.left(), overlap.top(), overlap.left() - r.left(), overlap.height());
        if (overlap.right() < r.right())
            result.emplace_back(overlap.right() + 1, overlap.top(), r.right() - overlap.right(), overlap.height());
    }
    region = std::move(result);
}

X11WindowTracker::X11WindowTracker(X11Connection& connection, std::shared_ptr<const AppIdentity> identity)
    : m_connection(connection)
    , m_identity(identity ? std::move(identity) : std::make_shared<const AppIdentity>())
{
}

WindowIdentityHints X11WindowTracker::readHints(xcb_window_t window)
{
    xcb_connection_t* c = m_connection.get();
    const auto classCookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024);
    const auto pidCookie = xcb_get_property(c, 0, window, m_connection.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1);
    const auto gtkCookie = xcb_get_property(c, 0, window, m_connection.atom("_GTK_APPLICATION_ID"), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);

    WindowIdentityHints hints;
    if (XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, classCookie, nullptr)); r && r->format == 8) {
        const char* data = static_cast<const char*>(xcb_get_property_value(r.get()));
        const int length = xcb_get_property_value_length(r.get());
        // Two NUL-terminated strings: instance, then class.
        const QByteArray bytes(data, length);
        const QList<QByteArray> parts = bytes.split('\0');
        if (!parts.isEmpty())
            hints.wmClassInstance = QString::fromLatin1(parts.at(0));
        if (parts.size() > 1)
            hints.wmClassClass = QString::fromLatin1(parts.at(1));
    }
    if (XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, pidCookie, nullptr));
        r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4) {
        hints.pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    }
    if (XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, gtkCookie, nullptr)); r && r->format == 8) {
        hints.gtkApplicationID =
            QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
    }
    if (hints.pid > 0) {
        // Only our own user's processes can be read; others stay unknown.
        hints.executablePath = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(hints.pid));
    }
    return hints;
}

xcb_window_t X11WindowTracker::findClient(xcb_window_t window, int depth)
{
    xcb_connection_t* c = m_connection.get();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_atom_t wmState = m_connection.atom("WM_STATE");
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(count);
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_property(c, 0, children[i], wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    xcb_window_t found = XCB_WINDOW_NONE;
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookies[i], nullptr));
        if (found == XCB_WINDOW_NONE && r && r->type != XCB_ATOM_NONE)
            found = children[i];
    }
    if (found != XCB_WINDOW_NONE || depth <= 1)
        return found;
    for (int i = 0; i < count && found == XCB_WINDOW_NONE; ++i)
        found = findClient(children[i], depth - 1);
    return found;
}

X11WindowOwner X11WindowTracker::ownerOf(xcb_window_t window)
{
    if (const auto it = m_owners.find(window); it != m_owners.end())
        return it->second;
    X11WindowOwner owner = lookUpOwner(window);
    m_owners.emplace(window, owner);
    return owner;
}

X11WindowOwner X11WindowTracker::lookUpOwner(xcb_window_t window)
{
    WindowIdentityHints hints = readHints(window);
    if (hints.wmClassClass.isEmpty() && hints.wmClassInstance.isEmpty() && hints.pid == 0 && hints.gtkApplicationID.isEmpty()) {
        if (const xcb_window_t client = findClient(window, 3); client != XCB_WINDOW_NONE)
            hints = readHints(client);
    }
    X11WindowOwner owner;
    owner.pid = hints.pid;
    owner.appID = m_identity->appID(hints);
    owner.appName = owner.appID.isEmpty() ? QString() : m_identity->appName(owner.appID, hints);
    return owner;
}

std::vector<X11TopLevel> X11WindowTracker::viewableTopLevels()
{
    xcb_connection_t* c = m_connection.get();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, m_connection.root()), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    attributeCookies.reserve(count);
    geometryCookies.reserve(count);
    for (int i = 0; i < count; ++i) {
        attributeCookies.push_back(xcb_get_window_attributes(c, children[i]));
        geometryCookies.push_back(xcb_get_geometry(c, children[i]));
    }

    std::vector<X11TopLevel> result;
    std::unordered_map<xcb_window_t, X11WindowOwner> kept;
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, attributeCookies[i], nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookies[i], nullptr));
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        X11TopLevel top;
        top.window = children[i];
        top.frame =
            QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width, geometry->height + 2 * geometry->border_width);
        const X11WindowOwner owner = ownerOf(children[i]);
        top.appID = owner.appID;
        top.pid = owner.pid;
        kept.emplace(children[i], owner);
        result.push_back(top);
    }
    // Forget windows that are gone, so reused ids are looked up afresh.
    m_owners = std::move(kept);
    return result;
}

std::vector<QRect> X11WindowTracker::hiddenRegion(const std::vector<X11TopLevel>& bottomToTop, const QSet<QString>& excludedAppIDs,
                                                  const std::unordered_set<xcb_window_t>& hiddenWindows)
{
    const qint64 ownPid = ::getpid();
    std::vector<QRect> region;
    for (const X11TopLevel& top : bottomToTop) {
        if (top.frame.isEmpty())
            continue;
        subtractRect(region, top.frame);
        const bool hidden = (top.pid == ownPid) || top.appID == AppIdentity::ownAppID()
            || (!top.appID.isEmpty() && excludedAppIDs.contains(top.appID)) || hiddenWindows.contains(top.window);
        if (hidden)
            region.push_back(top.frame);
    }
    return region;
}

} // namespace tavrik
