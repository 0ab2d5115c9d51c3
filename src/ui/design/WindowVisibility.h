#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace tavrik {

// Whether an open popup (a menu) holds the window's keyboard focus: Escape
// is then its, to close it, not the window's.
bool popupHasFocus(const QQuickWindow& window);

// Whether a window (or the status popover) is on screen. The window layer
// writes it; views that animate or tick read it through PipAnimations.
class WindowVisibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window layer")
    Q_PROPERTY(bool isVisible READ isVisible WRITE setVisible NOTIFY isVisibleChanged)
public:
    using QObject::QObject;

    bool isVisible() const { return m_visible; }
    // Unchanged writes notify nobody.
    void setVisible(bool visible);

signals:
    void isVisibleChanged();

private:
    bool m_visible = false;
};

class PipAnimationsAttached;

// The gate between a window's visibility and the views inside it: once a
// window is gated, every item in it reads `PipAnimations.active` as that
// window's visibility; outside a gated window the value is true.
class PipAnimations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached only")
    QML_ATTACHED(PipAnimationsAttached)
public:
    static void gate(QQuickWindow* window, WindowVisibility* visibility);
    static WindowVisibility* visibilityOf(const QQuickWindow* window);
    static PipAnimationsAttached* qmlAttachedProperties(QObject* object);
};

class PipAnimationsAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    explicit PipAnimationsAttached(QObject* owner);

    bool active() const { return !m_visibility || m_visibility->isVisible(); }

signals:
    void activeChanged();

private:
    void follow(QQuickWindow* window);

    QPointer<WindowVisibility> m_visibility;
    QMetaObject::Connection m_connection;
};

} // namespace tavrik
