#pragma once

#include "platform/desktop/Screenshot.h"

#include <QString>

#include <memory>

namespace tavrik {

class AppIdentity;

// A one-off grab of the X display under the pointer (the RandR monitor's area
// of the root window, through X11ScreenGrabber), with the excluded windows and
// this process's windows painted black the way the screen streams do it. Any
// thread.
class ScreenshotX11 final : public Screenshot {
public:
    explicit ScreenshotX11(std::shared_ptr<const AppIdentity> identity = nullptr, QString displayName = {});
    ~ScreenshotX11() override;

    ScreenshotImage grabDisplayUnderPointer(const ScreenshotExclusions& excluded) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
