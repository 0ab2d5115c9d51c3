#include "platform/wayland/FloatingWindowsWayland.h"

#include <QGuiApplication>
#include <QWindow>

namespace tavrik {

bool FloatingWindowsWayland::keepOnAllDesktops(std::uint32_t)
{
    return false;
}

std::optional<QRect> FloatingWindowsWayland::frame(std::uint32_t windowID)
{
    if (windowID == 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() && std::uint32_t(window->winId()) == windowID && window->isVisible())
            return window->frameGeometry();
    }
    return std::nullopt;
}

bool FloatingWindowsWayland::composited()
{
    return true;
}

} // namespace tavrik
