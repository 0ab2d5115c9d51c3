#include "platform/session/PowerProfileMonitorDBus.h"

#include "common/Log.h"

namespace tavrik {

namespace {
struct Daemon {
    QString name;
    QString path;
};
const Daemon kDaemons[] = {
    {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles")},
    {QStringLiteral("org.freedesktop.UPower.PowerProfiles"), QStringLiteral("/org/freedesktop/UPower/PowerProfiles")},
};
const QString kActiveProfile = QStringLiteral("ActiveProfile");
const QString kPowerSaver = QStringLiteral("power-saver");
} // namespace

PowerProfileMonitorDBus::PowerProfileMonitorDBus(QDBusConnection bus, QObject* parent)
    : DBusFlagSource(std::move(bus), parent)
{
}

void PowerProfileMonitorDBus::start(std::function<void(bool)> changed)
{
    if (started())
        return;
    setHandler(std::move(changed));
    for (const Daemon& d : kDaemons) {
        if (!m_bus.connect(d.name, d.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                           SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))))
            qCInfo(lcCapture, "Power profile notifications unavailable: %s", qUtf8Printable(m_bus.lastError().message()));
    }
    readProfile();
}

void PowerProfileMonitorDBus::readProfile()
{
    for (const Daemon& d : kDaemons)
        readProperty(d.name, d.path, d.name, kActiveProfile,
                     [this, sentAt = signalCount()](const QVariant& v) { applyRead(sentAt, v.toString() == kPowerSaver); });
}

void PowerProfileMonitorDBus::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != kDaemons[0].name && interface != kDaemons[1].name)
        return;
    if (const auto it = changed.constFind(kActiveProfile); it != changed.constEnd())
        signalled(it->toString() == kPowerSaver);
    else if (invalidated.contains(kActiveProfile))
        readProfile();
}

} // namespace tavrik
