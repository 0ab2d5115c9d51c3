#pragma once

#include <QColor>
#include <QImage>

namespace tavrik {

class CaptureIntent;

// The tray icon's picture: one of three drawn shapes in the label colour on a
// 23 x 18 pt canvas, with a yellow pip at its lower right while capture runs.
// The shape fills the left 18 x 18 pt square; the pip overlaps its right edge.
// Pure drawing, so any thread that owns the image may call it.
namespace StatusIcon {

enum class State {
    awake, // capture is running
    paused, // paused for any reason but the three private ones
    private_ // an excluded app, a private window or a password field is in front
};

constexpr int kWidth = 23; // points
constexpr int kHeight = 18; // points
constexpr QRgb kPipColor = 0xFFFFD65A;

State stateFor(const CaptureIntent& intent);

// The text colour of the desktop's appearance, at the system's 85 % opacity.
QColor labelColor(bool dark);

// A transparent ARGB32 image of 23 x 18 pt at `devicePixelRatio`.
QImage render(State state, bool pip, const QColor& label, qreal devicePixelRatio);

} // namespace StatusIcon

} // namespace tavrik
