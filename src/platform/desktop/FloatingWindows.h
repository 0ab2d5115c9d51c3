#pragma once

#include <QRect>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tavrik {

// What our floating panels need from the desktop beyond the toolkit: to stay
// on every desktop (workspace), where a window really is, and whether a
// translucent window can be seen through. The toolkit's own idea of a
// window's position can be stale right after the window manager takes the
// window on (it may report the position inside the decoration frame it has
// just made). Main thread.
class FloatingWindows {
public:
    virtual ~FloatingWindows() = default;
    // Asks the window manager to show the window on all desktops; false when
    // the request could not be made. Works on a window before it is shown and
    // on one already shown.
    virtual bool keepOnAllDesktops(std::uint32_t windowID) = 0;
    // The window's area in global pixels as the display server has it now;
    // none when it cannot be asked.
    virtual std::optional<QRect> frame(std::uint32_t windowID) = 0;
    // Whether the translucent parts of a window show what lies beneath it
    // now. They do not on a plain X11 desktop without a compositing manager
    // (they show black), and that can change while we run; false when the
    // display cannot be asked.
    virtual bool composited() = 0;
};

// For tests: remembers what it was asked and answers what it is told.
class FloatingWindowsFake final : public FloatingWindows {
public:
    bool keepOnAllDesktops(std::uint32_t windowID) override
    {
        kept.push_back(windowID);
        return true;
    }
    std::optional<QRect> frame(std::uint32_t windowID) override
    {
        const auto found = frames.find(windowID);
        return found == frames.end() ? std::nullopt : std::optional<QRect>(found->second);
    }
    bool composited() override { return compositing; }
    std::vector<std::uint32_t> kept;
    std::map<std::uint32_t, QRect> frames;
    bool compositing = true;
};

} // namespace tavrik
