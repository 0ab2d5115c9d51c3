#pragma once

#include "platform/desktop/StickyWindows.h"

#include <QString>

#include <memory>

namespace tavrik {

class X11Connection;

// EWMH: the desktop 0xFFFFFFFF ("all desktops") and the state
// _NET_WM_STATE_STICKY. A window not yet mapped gets them as properties,
// which the window manager reads when it takes the window on; a mapped one
// through client messages to the root window, as the window manager owns
// those properties by then. One connection of its own, opened on first use.
class StickyWindowsX11 final : public StickyWindows {
public:
    explicit StickyWindowsX11(QString displayName = {}); // empty: $DISPLAY
    ~StickyWindowsX11() override;

    bool keepOnAllDesktops(std::uint32_t windowID) override;

private:
    QString m_displayName;
    std::unique_ptr<X11Connection> m_connection;
};

} // namespace tavrik
