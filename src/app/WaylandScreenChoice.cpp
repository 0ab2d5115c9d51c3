#include "app/WaylandScreenChoice.h"

#include "app/PermissionManager.h"
#include "platform/wayland/ScreenCastPortal.h"

#include <QPointer>

namespace tavrik {

std::function<ScreenChoice()> screenChoiceOf(const AppEnvironment::WaylandDesktop& wayland)
{
    return [portal = wayland.screenCast] { return portal->lastStartRefused() ? ScreenChoice::refused : ScreenChoice::chosen; };
}

std::function<void()> chooseScreensAgain(const AppEnvironment::WaylandDesktop& wayland, PermissionManager& permissions)
{
    return [portal = wayland.screenCast, permissions = QPointer<PermissionManager>(&permissions)] {
        portal->forgetSelection();
        if (permissions)
            permissions->requestScreenRecording();
    };
}

} // namespace tavrik
