#pragma once

#include "platform/desktop/FloatingWindows.h"

#include <QString>

#include <memory>

namespace tavrik {

class X11Connection;

// Positions straight from the server (the window's origin translated to the
// root, and its size). All desktops through EWMH: the desktop 0xFFFFFFFF ("all desktops") and the state
// _NET_WM_STATE_STICKY. A window not yet mapped gets them as properties,
// which the window manager reads when it takes the window on; a mapped one
// through client messages to the root window, as the window manager owns
// those properties by then. Translucency is seen through while a
// compositing manager owns the screen's _NET_WM_CM_S selection. One
// connection of its own, opened on first use.
class FloatingWindowsX11 final : public FloatingWindows {
public:
    explicit FloatingWindowsX11(QString displayName = {}); // empty: $DISPLAY
    ~FloatingWindowsX11() override;

    bool keepOnAllDesktops(std::uint32_t windowID) override;
    std::optional<QRect> frame(std::uint32_t windowID) override;
    bool composited() override;

private:
    X11Connection* connection();

    QString m_displayName;
    std::unique_ptr<X11Connection> m_connection;
};

} // namespace tavrik
