#include "platform/wayland/ScreenCaptureAccessWayland.h"

#include "common/Log.h"
#include "platform/wayland/ScreenCastPortal.h"

namespace tavrik {

ScreenCaptureAccessWayland::ScreenCaptureAccessWayland(std::shared_ptr<ScreenCastPortal> portal)
    : m_portal(std::move(portal))
{
}

bool ScreenCaptureAccessWayland::canCapture()
{
    if (m_portal->isOpen())
        return true;
    if (m_portal->lastStartRefused())
        return false;
    return m_portal->hasSavedChoice();
}

bool ScreenCaptureAccessWayland::request(bool captureAllDisplays)
{
    try {
        m_portal->open(captureAllDisplays);
        return true;
    } catch (const ScreenCastError& e) {
        qCInfo(lcPermissions, "Screen sharing was not granted: %s", e.what());
        return false;
    }
}

void ScreenCaptureAccessWayland::withdrawRequest()
{
    m_portal->cancel();
}

} // namespace tavrik
