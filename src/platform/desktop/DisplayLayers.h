#pragma once

#include <QString>

#include <optional>

namespace tavrik {

// Which backends read the screen, the windows, idle time and the keyboard.
enum class DisplayLayers { x11, wayland };

// What the process can tell about its desktop session.
struct DisplaySessionFacts {
    bool waylandCompositor = false; // WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE says wayland
    QString qtPlatform; // the platform Qt runs on ("xcb", "wayland", "offscreen"); empty before Qt starts
    std::optional<bool> xServerIsXwayland; // nothing when no X server answers

    bool operator==(const DisplaySessionFacts&) const = default;
};

// Wayland layers wherever a Wayland compositor draws the screen. Qt on xcb
// (XWayland, forced by the user) keeps the X11 layers only when that X server
// is a real one: XWayland's root window holds no other client's pixels.
DisplayLayers chooseDisplayLayers(const DisplaySessionFacts& facts);

// The facts of this process: its environment, Qt's platform, and an X server
// asked whether it is XWayland (only when the answer matters).
DisplaySessionFacts currentDisplaySessionFacts();

// One line for the log: which layers and why.
QString describeDisplayLayers(DisplayLayers layers, const DisplaySessionFacts& facts);

} // namespace tavrik
