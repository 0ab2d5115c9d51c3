#pragma once

#include "platform/desktop/DisplayPowerSource.h"
#include "platform/desktop/IdleTimeSource.h"

#include <QString>

#include <memory>
#include <mutex>

namespace tavrik {

class X11Connection;

// Idle time from the MIT-SCREEN-SAVER extension: milliseconds since the last
// input event of any device, as the X server counts them.
class IdleTimeSourceX11 final : public IdleTimeSource {
public:
    explicit IdleTimeSourceX11(QString displayName = {});
    ~IdleTimeSourceX11() override;

    std::optional<double> idleSeconds() override;

private:
    X11Connection* connectionLocked();

    QString m_displayName;
    std::mutex m_mutex;
    std::unique_ptr<X11Connection> m_connection;
};

// Whether the displays are dark: the DPMS power level (the extension has no
// events, so this is polled) or the server's own screen saver blanking the
// screen. A server without DPMS (Xvfb) only reports the latter.
class DisplayPowerSourceX11 final : public DisplayPowerSource {
public:
    explicit DisplayPowerSourceX11(QString displayName = {});
    ~DisplayPowerSourceX11() override;

    bool displaysAsleep() override;

private:
    X11Connection* connectionLocked();

    QString m_displayName;
    std::mutex m_mutex;
    std::unique_ptr<X11Connection> m_connection;
};

} // namespace tavrik
