#include "support/FakeSessionServices.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUuid>
#include <QVariantMap>

namespace tavrik::test {

namespace detail {

QDBusObjectPath FakeLogindManager::GetSession(const QString&)
{
    return QDBusObjectPath(QString::fromLatin1(FakeSessionServices::kSessionPath));
}

QDBusObjectPath FakeLogindManager::GetSessionByPID(uint)
{
    return QDBusObjectPath(QString::fromLatin1(FakeSessionServices::kSessionPath));
}

} // namespace detail

struct FakeSessionServices::Objects {
    detail::FakeLogindManager manager;
    detail::FakeLogindSession session;
    detail::FakeScreenSaver screenSaver;
    detail::FakePowerProfiles powerProfiles;
};

FakeSessionServices::FakeSessionServices(const QString& busAddress)
    : m_connectionName(QStringLiteral("fake-session-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName))
    , m_objects(std::make_unique<Objects>())
{
    if (!m_bus.isConnected())
        return;
    const auto options = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties;
    m_ready = m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_objects->manager, options)
        && m_bus.registerObject(QString::fromLatin1(kSessionPath), &m_objects->session, options)
        && m_bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &m_objects->screenSaver, options)
        && m_bus.registerObject(QStringLiteral("/net/hadess/PowerProfiles"), &m_objects->powerProfiles, options)
        && m_bus.registerService(QStringLiteral("org.freedesktop.login1"))
        && m_bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))
        && m_bus.registerService(QStringLiteral("net.hadess.PowerProfiles"));
}

FakeSessionServices::~FakeSessionServices()
{
    m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    m_bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    m_bus.unregisterService(QStringLiteral("net.hadess.PowerProfiles"));
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeSessionServices::propertiesChanged(const QString& path, const QString& interface, const QString& property, const QVariant& value)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << interface << QVariantMap{{property, value}} << QStringList();
    m_bus.send(signal);
}

void FakeSessionServices::prepareForSleep(bool sleeping)
{
    m_objects->manager.preparing = sleeping;
    emit m_objects->manager.PrepareForSleep(sleeping);
}

void FakeSessionServices::lockSignal()
{
    emit m_objects->session.Lock();
}

void FakeSessionServices::unlockSignal()
{
    emit m_objects->session.Unlock();
}

void FakeSessionServices::setLockedHint(bool locked)
{
    m_objects->session.locked = locked;
    propertiesChanged(QString::fromLatin1(kSessionPath), QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("LockedHint"),
                      locked);
}

void FakeSessionServices::lockDuringNextHintRead()
{
    m_objects->session.lockOnRead = true;
}

void FakeSessionServices::setScreenSaverActive(bool active)
{
    m_objects->screenSaver.active = active;
    emit m_objects->screenSaver.ActiveChanged(active);
}

void FakeSessionServices::setPowerProfile(const QString& profile)
{
    m_objects->powerProfiles.profile = profile;
    propertiesChanged(QStringLiteral("/net/hadess/PowerProfiles"), QStringLiteral("net.hadess.PowerProfiles"),
                      QStringLiteral("ActiveProfile"), profile);
}

} // namespace tavrik::test
