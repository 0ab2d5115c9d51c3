#pragma once

#include "platform/desktop/AppLauncher.h"

#include <QString>

#include <memory>

namespace tavrik {

class DesktopEntryIndex;

// Activation through the window manager (EWMH): a _NET_ACTIVE_WINDOW request
// marked as the user's own action (source 2, with a fresh server timestamp,
// so focus-stealing prevention lets it through) and a raise. Windows are
// matched to the app by the app identity module over the same desktop
// entries that launching reads. Pasting types Ctrl+V through the XTEST
// extension, which the server delivers to the focused window as if typed.
// One connection of its own, opened on first use and used under a lock.
class AppLauncherX11 final : public AppLauncher {
public:
    // `index` null: the XDG application folders. `displayName` empty: $DISPLAY.
    explicit AppLauncherX11(std::shared_ptr<const DesktopEntryIndex> index = nullptr, QString displayName = {});
    ~AppLauncherX11() override;

    bool activate(const QString& appID) override;
    bool launch(const QString& appID) override;
    bool pasteInto(std::uint32_t windowID) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
