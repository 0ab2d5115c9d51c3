#pragma once

#include "platform/desktop/FloatingWindows.h"

namespace tavrik {

// Floating panels on a Wayland desktop. No protocol common to the desktops
// puts a window on every workspace, and a client is never told where its
// windows sit in the compositor's space: a window's frame is what the toolkit
// knows of one of our own windows (its own idea, as the compositor places it
// where it likes), else none. Every Wayland compositor composites, so
// translucency always shows what lies beneath. Main thread.
class FloatingWindowsWayland final : public FloatingWindows {
public:
    bool keepOnAllDesktops(std::uint32_t windowID) override;
    std::optional<QRect> frame(std::uint32_t windowID) override;
    bool composited() override;
};

} // namespace tavrik
