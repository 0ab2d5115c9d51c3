#include "app/StatusIcon.h"

#include "capture/CaptureIntent.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrik::StatusIcon {

namespace {

constexpr QRectF kShapeSquare(0, 0, 18, 18);
// In top-down coordinates: 1 pt above the bottom edge, 17 pt from the left.
constexpr QRectF kPip(17, kHeight - 1 - 5.5, 5.5, 5.5);

// The outline of an open eye across the square, corners at 2 and 16 pt.
QPainterPath eyeOutline()
{
    QPainterPath path;
    path.moveTo(2, 9);
    path.cubicTo(5, 3.5, 13, 3.5, 16, 9);
    path.cubicTo(13, 14.5, 5, 14.5, 2, 9);
    return path;
}

// Opaque shapes; only their alpha counts, the caller recolours them.
void drawShape(QPainter& painter, State state)
{
    QPen stroke(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (state) {
    case State::awake:
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(eyeOutline());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(9, 9), 2.6, 2.6);
        break;
    case State::private_: {
        // The eye looks aside: the pupil sits in the outline's left corner.
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(eyeOutline());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(5.6, 9), 2.0, 2.0);
        break;
    }
    case State::paused: {
        // A closed eye: the lower lid's curve with three lashes below it.
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        QPainterPath lid;
        lid.moveTo(2, 8);
        lid.cubicTo(5, 12, 13, 12, 16, 8);
        painter.drawPath(lid);
        painter.drawLine(QPointF(9, 11), QPointF(9, 13.5));
        painter.drawLine(QPointF(5.2, 10.2), QPointF(4.2, 12.4));
        painter.drawLine(QPointF(12.8, 10.2), QPointF(13.8, 12.4));
        break;
    }
    }
}

} // namespace

State stateFor(const CaptureIntent& intent)
{
    if (intent.isRunning())
        return State::awake;
    switch (*intent.pauseReason()) {
    case PauseReason::excludedApp:
    case PauseReason::privateWindow:
    case PauseReason::secureField:
        return State::private_;
    default:
        return State::paused;
    }
}

QColor labelColor(bool dark)
{
    QColor color = dark ? QColor(Qt::white) : QColor(Qt::black);
    color.setAlphaF(0.85f);
    return color;
}

QImage render(State state, bool pip, const QColor& label, qreal devicePixelRatio)
{
    QImage image(std::lround(kWidth * devicePixelRatio), std::lround(kHeight * devicePixelRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    drawShape(painter, state);
    // Keep the shape's coverage, take the label's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(kShapeSquare, label);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    if (pip) {
        painter.setPen(QPen(label, 1));
        painter.setBrush(QColor::fromRgba(kPipColor));
        painter.drawEllipse(kPip);
    }
    return image;
}

} // namespace tavrik::StatusIcon
