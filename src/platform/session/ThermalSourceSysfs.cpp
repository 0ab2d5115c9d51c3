#include "platform/session/ThermalSourceSysfs.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

namespace tavrik {

namespace {

std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(256).trimmed();
}

std::optional<long long> readMillidegrees(const QString& path)
{
    const auto text = readSmallFile(path);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const long long value = text->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The lowest enabled trip point of a kind (trip points of 0 or less are unset).
void keepLowest(long long& slot, long long value)
{
    if (value <= 0)
        return;
    slot = slot == 0 ? value : std::min(slot, value);
}

} // namespace

ThermalSourceSysfs::ThermalSourceSysfs(QString root)
    : m_root(std::move(root))
{
}

void ThermalSourceSysfs::scanLocked()
{
    m_scanned = true;
    m_zones.clear();
    const QDir root(m_root);
    const QStringList zoneDirs = root.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : zoneDirs) {
        const QDir dir(root.filePath(name));
        Zone zone;
        zone.tempPath = dir.filePath(QStringLiteral("temp"));
        const QStringList types = dir.entryList({QStringLiteral("trip_point_*_type")}, QDir::Files, QDir::Name);
        for (const QString& typeFile : types) {
            const QString index = typeFile.mid(11, typeFile.size() - 11 - 5); // trip_point_<n>_type
            const auto type = readSmallFile(dir.filePath(typeFile));
            const auto temp = readMillidegrees(dir.filePath(QStringLiteral("trip_point_%1_temp").arg(index)));
            if (!type || !temp)
                continue;
            if (*type == "critical" || *type == "hot")
                keepLowest(zone.critical, *temp);
            else if (*type == "passive")
                keepLowest(zone.passive, *temp);
            else if (*type == "active")
                keepLowest(zone.active, *temp);
        }
        if (zone.critical || zone.passive || zone.active)
            m_zones.push_back(zone);
    }
}

ThermalState ThermalSourceSysfs::thermalState()
{
    std::lock_guard lock(m_mutex);
    if (!m_scanned)
        scanLocked();
    ThermalState hottest = ThermalState::nominal;
    for (const Zone& zone : m_zones) {
        const auto temp = readMillidegrees(zone.tempPath);
        if (!temp || *temp <= 0)
            continue;
        ThermalState state = ThermalState::nominal;
        if (zone.critical && *temp >= zone.critical)
            state = ThermalState::critical;
        else if (zone.passive && *temp >= zone.passive)
            state = ThermalState::serious;
        else if (zone.active && *temp >= zone.active)
            state = ThermalState::fair;
        hottest = std::max(hottest, state);
    }
    return hottest;
}

} // namespace tavrik
