#pragma once

#include <QString>

namespace tavrik {

// How the desktop last answered the request to share the screen. A Wayland
// desktop asks the user in a dialog of its own; an X11 display asks nothing,
// so there it is always `chosen`.
enum class ScreenChoice {
    chosen,
    cancelled, // the dialog was closed without a choice
    refused, // the desktop (or its policy) said no
};

// Why the screen cannot be recorded, for the permission rows; empty when chosen.
inline QString screenChoiceProblem(ScreenChoice choice)
{
    switch (choice) {
    case ScreenChoice::chosen:
        return {};
    case ScreenChoice::cancelled:
        return QStringLiteral("The screen-sharing dialog was closed without choosing a screen, so Tavrik cannot see the screen.");
    case ScreenChoice::refused:
        return QStringLiteral("Your desktop refused to share the screen, so Tavrik cannot see it.");
    }
    return {};
}

} // namespace tavrik
