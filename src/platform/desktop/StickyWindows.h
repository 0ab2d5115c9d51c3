#pragma once

#include <cstdint>
#include <vector>

namespace tavrik {

// Keeps one of our own windows on every desktop (workspace), so a floating
// panel follows the user from desktop to desktop. Main thread.
class StickyWindows {
public:
    virtual ~StickyWindows() = default;
    // Asks the window manager to show the window on all desktops; false when
    // the request could not be made. Works on a window before it is shown and
    // on one already shown.
    virtual bool keepOnAllDesktops(std::uint32_t windowID) = 0;
};

// For tests: remembers what it was asked.
class StickyWindowsFake final : public StickyWindows {
public:
    bool keepOnAllDesktops(std::uint32_t windowID) override
    {
        kept.push_back(windowID);
        return true;
    }
    std::vector<std::uint32_t> kept;
};

} // namespace tavrik
