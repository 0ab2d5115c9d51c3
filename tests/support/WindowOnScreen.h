#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

namespace tavrik::test {

// Whether the helper window is on screen yet. A window manager that is still
// starting can drop the request to map it: after two seconds without it
// (counted by `waiting`, started by the caller) the window asks again.
inline bool onScreenOrAskAgain(QWidget& window, QElapsedTimer& waiting)
{
    if (window.windowHandle() && window.windowHandle()->isExposed())
        return true;
    if (waiting.elapsed() > 2000) {
        window.hide();
        window.show();
        waiting.restart();
    }
    return false;
}

} // namespace tavrik::test
