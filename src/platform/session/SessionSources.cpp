#include "platform/session/SessionSources.h"

#include "platform/session/LogindLockMonitor.h"
#include "platform/session/LogindSleepMonitor.h"
#include "platform/session/PowerProfileMonitorDBus.h"
#include "platform/session/ScreenSaverMonitorDBus.h"
#include "platform/session/ThermalSourceSysfs.h"

namespace tavrik {

namespace {

// One connection per address, shared by the sources on it and kept for the process.
QDBusConnection bus(const QString& address, QDBusConnection::BusType fallback)
{
    if (address.isEmpty())
        return fallback == QDBusConnection::SystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("tavrik-session-sources ") + address);
}

} // namespace

std::unique_ptr<SystemFlagSource> makeSleepSource(const QString& systemBusAddress)
{
    return std::make_unique<LogindSleepMonitor>(bus(systemBusAddress, QDBusConnection::SystemBus));
}

std::unique_ptr<SystemFlagSource> makeScreenLockSource(const QString& systemBusAddress)
{
    return std::make_unique<LogindLockMonitor>(bus(systemBusAddress, QDBusConnection::SystemBus));
}

std::unique_ptr<SystemFlagSource> makeScreenSaverSource(const QString& sessionBusAddress)
{
    return std::make_unique<ScreenSaverMonitorDBus>(bus(sessionBusAddress, QDBusConnection::SessionBus));
}

std::unique_ptr<SystemFlagSource> makeLowPowerSource(const QString& systemBusAddress)
{
    return std::make_unique<PowerProfileMonitorDBus>(bus(systemBusAddress, QDBusConnection::SystemBus));
}

std::unique_ptr<ThermalSource> makeThermalSource()
{
    return std::make_unique<ThermalSourceSysfs>();
}

} // namespace tavrik
