#pragma once

#include "app/AppEnvironment.h"
#include "platform/desktop/ScreenChoice.h"

#include <functional>

namespace tavrik {

class PermissionManager;

// How the Wayland desktop last answered the request to share the screen, for
// the permission rows of the settings and the welcome steps.
std::function<ScreenChoice()> screenChoiceOf(const AppEnvironment::WaylandDesktop& wayland);

// "Choose screens again": the saved choice goes and the desktop's chooser
// opens at once; capture follows the new choice as after a display change.
std::function<void()> chooseScreensAgain(const AppEnvironment::WaylandDesktop& wayland, PermissionManager& permissions);

} // namespace tavrik
