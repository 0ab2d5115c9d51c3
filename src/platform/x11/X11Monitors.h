#pragma once

#include "platform/x11/X11Connection.h"

#include <QRect>

#include <vector>

namespace tavrik {

// The RandR monitors of the display in global pixels, primary first; the whole
// screen when the server has none (or no RandR 1.5).
std::vector<QRect> x11MonitorFrames(X11Connection& connection);

} // namespace tavrik
