#include "ui/rewind/items/ScrollWheel.h"

#include <QNativeGestureEvent>
#include <QQuickWindow>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace tavrik::rewind {

namespace {

QPointF pointsOf(QPoint angleDelta, QPoint pixelDelta)
{
    if (!pixelDelta.isNull())
        return QPointF(pixelDelta);
    return QPointF(angleDelta) / 120.0 * kPointsPerNotch;
}

double dominant(QPointF delta)
{
    return std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
}

} // namespace

double scrollDelta(QPoint angleDelta, QPoint pixelDelta)
{
    return dominant(pointsOf(angleDelta, pixelDelta));
}

double wheelZoomFactor(QPoint angleDelta, QPoint pixelDelta)
{
    const double notches = dominant(pointsOf(angleDelta, pixelDelta)) / kPointsPerNotch;
    return std::pow(kZoomPerNotch, notches);
}

double PinchTracker::update(double scaleDelta, double currentSpan)
{
    if (!m_baseSpan) {
        m_baseSpan = currentSpan;
        m_magnification = 1;
    }
    m_magnification *= 1 + scaleDelta;
    return currentSpan / *m_baseSpan * m_magnification;
}

void PinchTracker::end()
{
    m_baseSpan.reset();
    m_magnification = 1;
}

ScrollWheelCatcher::ScrollWheelCatcher(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

ScrollWheelCatcher::~ScrollWheelCatcher()
{
    watch(nullptr);
}

void ScrollWheelCatcher::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // At most one filter, on the window the item is in now.
    if (change == ItemSceneChange)
        watch(value.window);
}

void ScrollWheelCatcher::watch(QQuickWindow* window)
{
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = window;
    if (m_watched)
        m_watched->installEventFilter(this);
}

bool ScrollWheelCatcher::covers(QPointF scenePosition) const
{
    return isVisible() && isEnabled() && contains(mapFromScene(scenePosition));
}

bool ScrollWheelCatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_watched)
        return false;
    switch (event->type()) {
    case QEvent::Wheel:
        return handleWheel(static_cast<QWheelEvent*>(event));
    case QEvent::NativeGesture:
        return handleGesture(static_cast<QNativeGestureEvent*>(event));
    default:
        return false;
    }
}

bool ScrollWheelCatcher::handleWheel(QWheelEvent* event)
{
    if (!covers(event->position()))
        return false;
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        const double factor = wheelZoomFactor(event->angleDelta(), event->pixelDelta());
        if (factor != 1)
            emit zoomed(factor);
        return true;
    }
    const double delta = scrollDelta(event->angleDelta(), event->pixelDelta());
    if (delta != 0)
        emit scrolled(delta);
    return true;
}

bool ScrollWheelCatcher::handleGesture(QNativeGestureEvent* event)
{
    if (event->gestureType() == Qt::EndNativeGesture) {
        if (!m_pinching)
            return false;
        m_pinching = false;
        m_pinch = 1;
        emit pinchFinished();
        return true;
    }
    if (event->gestureType() != Qt::ZoomNativeGesture || !covers(event->position()))
        return false;
    m_pinching = true;
    m_pinch *= 1 + event->value();
    emit zoomed(1 + event->value());
    emit pinchChanged(m_pinch);
    return true;
}

} // namespace tavrik::rewind
