#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tavrik {

// Brings an application forward by its app identity (the desktop-file id,
// AppIdentity.h), starts it from its installed desktop entry, and pastes into
// a window. Main thread, like the user actions that call it.
class AppLauncher {
public:
    enum class Outcome { activated, launched, notFound };

    virtual ~AppLauncher() = default;

    // Asks the window manager to activate and raise the frontmost window of
    // the application (minimised windows and other desktops' count); true
    // when there was one and the request went out.
    virtual bool activate(const QString& appID) = 0;
    // Starts the application from its desktop entry, with an argument list
    // and never through a shell; true when the process started. An entry
    // that needs a terminal, whose TryExec program is missing or whose Exec
    // line cannot be read is refused.
    virtual bool launch(const QString& appID) = 0;
    // Types Ctrl+V, only while `windowID` is the active window (the user may
    // have moved on since it was activated); true when it typed.
    virtual bool pasteInto(std::uint32_t windowID) = 0;
    // Whether this desktop lets us bring another app forward and type into
    // it at all; where it does not (Wayland), a paste-back only copies.
    virtual bool typesIntoApps() const { return true; }

    // A running application's window, else a fresh start.
    Outcome activateOrLaunch(const QString& appID)
    {
        if (activate(appID))
            return Outcome::activated;
        if (launch(appID))
            return Outcome::launched;
        return Outcome::notFound;
    }
};

// For tests: the running and installed applications and the active window are
// whatever the test sets; what succeeded is remembered.
class AppLauncherFake final : public AppLauncher {
public:
    bool activate(const QString& appID) override
    {
        if (!running.contains(appID))
            return false;
        activated << appID;
        return true;
    }
    bool launch(const QString& appID) override
    {
        if (!installed.contains(appID))
            return false;
        launched << appID;
        return true;
    }
    bool pasteInto(std::uint32_t windowID) override
    {
        if (windowID == 0 || windowID != activeWindow)
            return false;
        pastedInto.push_back(windowID);
        return true;
    }
    bool typesIntoApps() const override { return typesInto; }

    QStringList running;
    QStringList installed;
    std::uint32_t activeWindow = 0; // none
    bool typesInto = true; // false: a desktop like Wayland's
    QStringList activated;
    QStringList launched;
    std::vector<std::uint32_t> pastedInto;
};

} // namespace tavrik
