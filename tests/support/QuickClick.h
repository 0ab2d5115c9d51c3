#pragma once

// Left-button clicks at the centre of an item, sent to its window as a
// person's clicks arrive; the caller settles the scene as its view needs.
// For the Qt Quick view tests.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QQuickItem>
#include <QList>
#include <QQuickWindow>
#include <QString>

namespace tavrik::test {

// Lets the scene run for `ms` milliseconds of real time (layout over a few
// frames, a window manager's answer), handling events as they come.
inline void pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Where a person would click the item: its centre, on the screen.
inline QPoint screenCentre(const QQuickItem& item)
{
    return item.window()->mapToGlobal(item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint());
}

inline void pressAndRelease(QQuickWindow& window, const QQuickItem& item)
{
    const QPointF at = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
}

// A click and a second press that the window reads as a double click.
inline void doubleClick(QQuickWindow& window, const QQuickItem& item)
{
    pressAndRelease(window, item);
    const QPointF at = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
}

// The first item named `name` under `root` (delegates included), breadth
// first, preferring a visible one; nothing when there is none.
inline QQuickItem* findNamed(QQuickItem* root, const QString& name)
{
    QQuickItem* hidden = nullptr;
    QList<QQuickItem*> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem* item = queue.takeFirst();
        if (!item)
            continue;
        if (item->objectName() == name) {
            if (item->isVisible())
                return item;
            hidden = hidden ? hidden : item;
        }
        queue += item->childItems();
    }
    return hidden;
}

} // namespace tavrik::test
