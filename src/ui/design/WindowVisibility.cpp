#include "ui/design/WindowVisibility.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tavrik {

bool popupHasFocus(const QQuickWindow& window)
{
    // A popup's content sits in its own item, whatever it shows.
    for (const QQuickItem* item = window.activeFocusItem(); item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem"))
            return true;
    }
    return false;
}

namespace {
constexpr const char* visibilityProperty = "tavrikWindowVisibility";
}

void WindowVisibility::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit isVisibleChanged();
}

void PipAnimations::gate(QQuickWindow* window, WindowVisibility* visibility)
{
    window->setProperty(visibilityProperty, QVariant::fromValue<QObject*>(visibility));
}

WindowVisibility* PipAnimations::visibilityOf(const QQuickWindow* window)
{
    return window ? qobject_cast<WindowVisibility*>(window->property(visibilityProperty).value<QObject*>()) : nullptr;
}

PipAnimationsAttached* PipAnimations::qmlAttachedProperties(QObject* object)
{
    return new PipAnimationsAttached(object);
}

PipAnimationsAttached::PipAnimationsAttached(QObject* owner)
    : QObject(owner)
{
    if (auto* item = qobject_cast<QQuickItem*>(owner)) {
        follow(item->window());
        connect(item, &QQuickItem::windowChanged, this, &PipAnimationsAttached::follow);
    } else if (auto* window = qobject_cast<QQuickWindow*>(owner)) {
        follow(window);
    }
}

void PipAnimationsAttached::follow(QQuickWindow* window)
{
    const bool before = active();
    disconnect(m_connection);
    m_visibility = PipAnimations::visibilityOf(window);
    if (m_visibility)
        m_connection = connect(m_visibility, &WindowVisibility::isVisibleChanged, this, &PipAnimationsAttached::activeChanged);
    if (active() != before)
        emit activeChanged();
}

} // namespace tavrik
