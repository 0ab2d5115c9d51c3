#pragma once

#include "platform/identity/AppIdentity.h"
#include "platform/x11/X11Connection.h"

#include <QRect>
#include <QSet>
#include <QString>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavrik {

// One window that is a direct child of the root: a window manager's frame
// (with the client inside) or an override-redirect window (menus, tooltips).
struct X11TopLevel {
    xcb_window_t window = XCB_WINDOW_NONE;
    QRect frame; // global pixels, border included
    QString appID;
    qint64 pid = 0;
};

// Who owns a window.
struct X11WindowOwner {
    QString appID;
    QString appName;
    qint64 pid = 0;
};

// Finds the application behind windows, with a cache per window id (a
// window's owner never changes). Not thread-safe: one tracker per thread.
class X11WindowTracker {
public:
    X11WindowTracker(X11Connection& connection, std::shared_ptr<const AppIdentity> identity);

    // The viewable children of the root, bottom to top (stacking order).
    std::vector<X11TopLevel> viewableTopLevels();

    // The owner of a window: read from the window's own properties, or from
    // the client window inside a window manager's frame. Cached until the
    // window leaves the top-level list.
    X11WindowOwner ownerOf(xcb_window_t window);
    // The same, read afresh.
    X11WindowOwner lookUpOwner(xcb_window_t window);

    // The parts of the screen showing windows of the given apps, the given
    // top-level windows or this process: each such window's frame minus
    // whatever lies above it.
    static std::vector<QRect> hiddenRegion(const std::vector<X11TopLevel>& bottomToTop, const QSet<QString>& excludedAppIDs,
                                           const std::unordered_set<xcb_window_t>& hiddenWindows = {});

private:
    WindowIdentityHints readHints(xcb_window_t window);
    xcb_window_t findClient(xcb_window_t window, int depth);

    X11Connection& m_connection;
    std::shared_ptr<const AppIdentity> m_identity;
    std::unordered_map<xcb_window_t, X11WindowOwner> m_owners;
};

// Removes `cut` from a set of disjoint rectangles, keeping them disjoint.
void subtractRect(std::vector<QRect>& region, const QRect& cut);

} // namespace tavrik
