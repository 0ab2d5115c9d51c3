#pragma once

#include "platform/session/SystemFlagSource.h"
#include "platform/session/ThermalSource.h"

#include <QString>

#include <memory>

namespace tavrik {

// The session's sources of the activity monitor, built without their callers
// seeing D-Bus. A bus address selects a private bus (tests); empty means the
// real one: the system bus for logind and power-profiles-daemon, the session
// bus for the screen saver.
std::unique_ptr<SystemFlagSource> makeSleepSource(const QString& systemBusAddress = {});
std::unique_ptr<SystemFlagSource> makeScreenLockSource(const QString& systemBusAddress = {});
std::unique_ptr<SystemFlagSource> makeScreenSaverSource(const QString& sessionBusAddress = {});
std::unique_ptr<SystemFlagSource> makeLowPowerSource(const QString& systemBusAddress = {});
std::unique_ptr<ThermalSource> makeThermalSource();

} // namespace tavrik
