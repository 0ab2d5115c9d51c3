#pragma once

#include "platform/desktop/ScreenSource.h"
#include "platform/x11/X11Connection.h"

#include <QRect>

#include <vector>

namespace tavrik {

// The RandR monitors of the display, primary first, each named by its RandR
// name atom (stable while the monitor exists); the whole screen, named by the
// root window, when the server has none (or no RandR 1.5). Empty monitors are
// left out.
std::vector<DisplayInfo> x11Monitors(X11Connection& connection);

// Their frames in global pixels, in the same order.
std::vector<QRect> x11MonitorFrames(X11Connection& connection);

// The child of the root that holds `window` (a window manager's frame, or the
// window itself); none when the window is gone.
xcb_window_t x11TopLevelOf(X11Connection& connection, xcb_window_t window);

} // namespace tavrik
