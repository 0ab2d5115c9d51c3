#include "platform/wayland/FrontAppSourceWayland.h"

#include "platform/wayland/AccessibleFrontWindow.h"

namespace tavrik {

FrontAppSourceWayland::FrontAppSourceWayland(std::shared_ptr<AccessibleFrontWindow> front)
    : m_front(front ? std::move(front) : std::make_shared<AccessibleFrontWindow>())
{
}

FrontAppSourceWayland::~FrontAppSourceWayland() = default;

void FrontAppSourceWayland::start(std::function<void()> changed)
{
    if (m_started)
        return;
    m_started = true;
    if (changed)
        QObject::connect(m_front.get(), &AccessibleFrontWindow::frontChanged, m_front.get(), std::move(changed));
    m_front->start();
}

std::optional<FrontApp> FrontAppSourceWayland::frontApp()
{
    if (!m_front->start())
        return std::nullopt;
    const std::optional<AccessibleFrontWindow::Frame> frame = m_front->front();
    if (!frame)
        return FrontApp{};
    return FrontApp{frame->pid, frame->appID, frame->appName};
}

} // namespace tavrik
