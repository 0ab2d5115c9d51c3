#pragma once

#include "platform/desktop/AppLauncher.h"

#include <QString>

#include <memory>

namespace tavrik {

class DesktopEntryIndex;

// Apps on a Wayland desktop. Launching reads the desktop entries as on X11.
// No Wayland client may raise another app's window or type into it, so
// activate() and pasteInto() refuse: activateOrLaunch() then starts the app
// from its entry, which brings a running single-instance app forward (the
// app's own activation), and a paste-back leaves the text on the clipboard.
class AppLauncherWayland final : public AppLauncher {
public:
    // `index` null: the XDG application folders.
    explicit AppLauncherWayland(std::shared_ptr<const DesktopEntryIndex> index = nullptr);
    ~AppLauncherWayland() override;

    bool activate(const QString& appID) override;
    bool launch(const QString& appID) override;
    bool pasteInto(std::uint32_t windowID) override;
    bool typesIntoApps() const override { return false; }

private:
    std::shared_ptr<const DesktopEntryIndex> m_index;
};

} // namespace tavrik
