#pragma once

#include "platform/session/ThermalSource.h"

#include <QString>

#include <mutex>
#include <vector>

namespace tavrik {

// The kernel's thermal zones (/sys/class/thermal/thermal_zone*): each zone's
// temperature against its own trip points. A zone at or above its "critical"
// or "hot" trip point is critical, at or above a "passive" one (where the
// kernel throttles) serious, at or above an "active" one (fans) fair. The
// hottest zone decides; without zones the state is nominal.
class ThermalSourceSysfs final : public ThermalSource {
public:
    explicit ThermalSourceSysfs(QString root = QStringLiteral("/sys/class/thermal"));

    ThermalState thermalState() override;

private:
    struct Zone {
        QString tempPath;
        long long critical = 0; // millidegrees Celsius; 0 when the zone has no such trip point
        long long passive = 0;
        long long active = 0;
    };

    void scanLocked();

    QString m_root;
    std::mutex m_mutex;
    bool m_scanned = false;
    std::vector<Zone> m_zones; // trip points do not change while the system runs
};

} // namespace tavrik
