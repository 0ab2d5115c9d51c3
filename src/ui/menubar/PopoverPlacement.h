#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tavrik {

// Where the status popover goes, in global coordinates: under its anchor
// (the tray icon's rectangle, or the pointer when the tray host tells no
// geometry), centred on it, or above it when it does not fit below, as on a
// bottom panel; then moved inside `screen` (the available area of the
// anchor's screen) so no part of it leaves that screen. A popover larger
// than the screen keeps its top left corner on it.
QPoint popoverPosition(const QRect& trayGeometry, const QPoint& pointer, const QRect& screen, const QSize& popover);

} // namespace tavrik
