#pragma once

#include "platform/desktop/WindowList.h"

#include <QString>

#include <memory>

namespace tavrik {

class AppIdentity;

// The window manager's lists (EWMH): _NET_CLIENT_LIST_STACKING for the
// windows and their order (_NET_CLIENT_LIST, in no stacking order, when the
// window manager keeps no other), _NET_ACTIVE_WINDOW for the focused one,
// each window's _NET_WM_PID, _NET_WM_NAME, _NET_WM_WINDOW_TYPE and
// _NET_WM_STATE, _NET_FRAME_EXTENTS for its frame and _GTK_FRAME_EXTENTS for
// the shadow margin of one that draws its own; the override-redirect
// children of the root (menus, tooltips, notifications) as popups in front;
// owners named through the app identity module; displays from the RandR
// monitors. One connection of its own, used under a lock.
class WindowListX11 final : public WindowList {
public:
    // `displayName` empty: $DISPLAY. The connection is opened on first use.
    explicit WindowListX11(std::shared_ptr<const AppIdentity> identity = nullptr, QString displayName = {});
    ~WindowListX11() override;

    std::vector<DesktopWindow> windows() override;
    std::optional<DesktopWindow> activeWindow() override;
    QRect mainDisplayFrame() override;
    // The same object again while nothing it holds has changed.
    WindowSnapshotPtr snapshot() override;

    // Every window the window manager manages, front to back: minimised
    // ones and other desktops' included.
    std::vector<DesktopWindow> managedWindows();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
