#pragma once

#include "platform/desktop/ScreenPictures.h"

#include <QString>

#include <memory>

namespace tavrik {

class AppIdentity;

// Pictures for the screen tools on X11. Displays are grabbed from the root
// window through MIT-SHM (X11ScreenGrabber) and blacked out the way the
// capture streams do it. A window is read from its own pixmap through
// Composite when a compositing manager keeps one; otherwise its area of the
// root window is grabbed and every part another window covers is painted
// black, so nothing of another window leaks into it. Redirecting a window
// ourselves is avoided on purpose: the server fills the new pixmap from the
// screen, covering windows included, until the client repaints.
class ScreenPicturesX11 final : public ScreenPictures {
public:
    explicit ScreenPicturesX11(std::shared_ptr<const AppIdentity> identity = nullptr, QString displayName = {});
    ~ScreenPicturesX11() override;

    std::optional<ShareableContent> shareableContent() override;
    PixelBufferPtr windowPicture(std::uint32_t window) override;
    PixelBufferPtr displayPicture(const QRect& display, const std::vector<std::uint32_t>& blackWindows,
                                  const QSet<QString>& blackApps) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
