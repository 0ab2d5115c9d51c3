#pragma once

#include "platform/desktop/FrontAppSource.h"

#include <memory>

namespace tavrik {

class AccessibleFrontWindow;

// The front application of a Wayland session: the owner of the active frame
// on the accessibility bus (AccessibleFrontWindow), refreshed by its window
// and focus events. While an application without accessibility is in front
// the answer is an unknown application (no pid, no id) rather than nothing:
// some window is in front, and its pixels still go to text recognition.
// Nothing only when there is no accessibility bus at all.
class FrontAppSourceWayland final : public FrontAppSource {
public:
    // `front` may be shared with WindowListWayland; made here when null.
    explicit FrontAppSourceWayland(std::shared_ptr<AccessibleFrontWindow> front = nullptr);
    ~FrontAppSourceWayland() override;

    void start(std::function<void()> changed) override;
    std::optional<FrontApp> frontApp() override;

private:
    std::shared_ptr<AccessibleFrontWindow> m_front;
    bool m_started = false;
};

} // namespace tavrik
