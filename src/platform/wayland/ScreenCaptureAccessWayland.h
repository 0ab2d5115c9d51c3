#pragma once

#include "platform/desktop/ScreenCaptureAccess.h"

#include <memory>

namespace tavrik {

class ScreenCastPortal;

// On Wayland the desktop grants the screen through its ScreenCast portal:
// capture is possible while a session is live, or when a saved screen choice
// exists and the desktop did not refuse the last start. Never prompts; the
// keyring is read at most once. Any thread.
class ScreenCaptureAccessWayland final : public ScreenCaptureAccess {
public:
    explicit ScreenCaptureAccessWayland(std::shared_ptr<ScreenCastPortal> portal);

    bool canCapture() override;

    // The one call that may show the desktop's chooser: opens the portal
    // session (main thread). True when the desktop shared a screen.
    bool request(bool captureAllDisplays) override;
    // Withdraws whatever the portal waits on, the capture's own opening
    // included, so the desktop's chooser closes.
    void withdrawRequest() override;

private:
    std::shared_ptr<ScreenCastPortal> m_portal;
};

} // namespace tavrik
