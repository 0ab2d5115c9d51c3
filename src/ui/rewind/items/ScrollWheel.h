#pragma once

#include <QPoint>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QNativeGestureEvent;
class QWheelEvent;

namespace tavrik::rewind {

// Turning wheel and touchpad input into the gestures of the timeline. A
// touchpad reports pixels (pixelDelta); a wheel reports eighths of a degree,
// 120 to a notch (angleDelta), which we count as three lines of 8 points, the
// usual step of a scrolled list.
inline constexpr double kPointsPerNotch = 24;
// Ctrl+wheel zooms in by this factor per notch (away from the user) and out
// by its inverse per notch towards the user.
inline constexpr double kZoomPerNotch = 1.25;

// The signed scroll distance in points: the horizontal value when it is the
// larger, else the vertical one (a tie goes to the vertical). Pixels win over
// angles when the device sent both. Zero when nothing moved.
double scrollDelta(QPoint angleDelta, QPoint pixelDelta);

// The zoom factor of a Ctrl+wheel event; above 1 zooms in, 1 when nothing moved.
double wheelZoomFactor(QPoint angleDelta, QPoint pixelDelta);

// One pinch from its first update to its end. Each ZoomNativeGesture event
// carries the change of scale since the previous one; the pinch multiplies
// them up, and the factor for the model makes the new span
// baseSpan / magnification, whatever zooms happened in between.
class PinchTracker {
public:
    // The zoom factor for this update, with the model's current span.
    double update(double scaleDelta, double currentSpan);
    void end();
    bool active() const { return m_baseSpan.has_value(); }
    double magnification() const { return m_magnification; }

private:
    std::optional<double> m_baseSpan;
    double m_magnification = 1;
};

// Catches wheel and touchpad scrolls over its bounds before any item of the
// window sees them, the way an application-wide event monitor would: it
// watches its window's events while it is in one, and takes part in no
// hit-testing, so clicks, drags and hovering reach the items under it. A
// scroll inside the bounds is consumed, also when it moved nothing. Main thread.
class ScrollWheelCatcher : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ScrollWheelCatcher(QQuickItem* parent = nullptr);
    ~ScrollWheelCatcher() override;

    // The watched window, for tests; null while the item is in none.
    QQuickWindow* watchedWindow() const { return m_watched; }

signals:
    // A plain scroll, in points (see scrollDelta).
    void scrolled(double delta);
    // Ctrl+wheel, or a touchpad pinch's update: a zoom factor, above 1 zooms in.
    void zoomed(double factor);
    // A touchpad pinch: the product of its scale changes so far.
    void pinchChanged(double magnification);
    void pinchFinished();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);
    bool covers(QPointF scenePosition) const;
    bool handleWheel(QWheelEvent* event);
    bool handleGesture(QNativeGestureEvent* event);

    QQuickWindow* m_watched = nullptr;
    bool m_pinching = false;
    double m_pinch = 1;
};

} // namespace tavrik::rewind
