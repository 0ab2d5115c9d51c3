#pragma once

#include "platform/desktop/FrontAppSource.h"

#include <QString>

#include <memory>

namespace tavrik {

class AppIdentity;

// The front application from the window manager's _NET_ACTIVE_WINDOW (EWMH),
// named through the app identity module. Changes of that root property are
// watched on a connection of their own, read on the main thread; the lookups
// use a second connection so that no event is consumed by a reply wait.
class FrontAppSourceX11 final : public FrontAppSource {
public:
    explicit FrontAppSourceX11(std::shared_ptr<const AppIdentity> identity = nullptr, QString displayName = {});
    ~FrontAppSourceX11() override;

    void start(std::function<void()> changed) override;
    std::optional<FrontApp> frontApp() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
