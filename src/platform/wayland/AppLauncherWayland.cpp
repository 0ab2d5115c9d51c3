#include "platform/wayland/AppLauncherWayland.h"

#include "platform/desktop/DesktopEntryLauncher.h"
#include "platform/identity/AppIdentity.h"

namespace tavrik {

AppLauncherWayland::AppLauncherWayland(std::shared_ptr<const DesktopEntryIndex> index)
    : m_index(index ? std::move(index) : std::make_shared<const DesktopEntryIndex>())
{
}

AppLauncherWayland::~AppLauncherWayland() = default;

bool AppLauncherWayland::activate(const QString&)
{
    return false;
}

bool AppLauncherWayland::launch(const QString& appID)
{
    return launchDesktopEntry(*m_index, appID);
}

bool AppLauncherWayland::pasteInto(std::uint32_t)
{
    return false;
}

} // namespace tavrik
