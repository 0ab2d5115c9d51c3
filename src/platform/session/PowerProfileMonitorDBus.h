#pragma once

#include "platform/session/DBusFlagSource.h"

#include <QStringList>
#include <QVariantMap>

namespace tavrik {

// Low-power mode: power-profiles-daemon's active profile is "power-saver".
// Watches both names the daemon has had (net.hadess.PowerProfiles and, from
// 0.20, org.freedesktop.UPower.PowerProfiles) on the system bus.
class PowerProfileMonitorDBus final : public DBusFlagSource {
    Q_OBJECT
public:
    explicit PowerProfileMonitorDBus(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    void start(std::function<void(bool)> changed) override;

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void readProfile();
};

} // namespace tavrik
