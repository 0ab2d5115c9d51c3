#include "models/ResourceGovernor.h"

#include "common/Log.h"

#include <QFile>

#include <unistd.h>

namespace tavrik {

ResourceGovernor::ResourceGovernor(Options options)
    : m_options(std::move(options))
{
}

ResourceGovernor::~ResourceGovernor() = default;

ResourceGovernor& ResourceGovernor::shared()
{
    static ResourceGovernor governor{Options{}};
    return governor;
}

bool ResourceGovernor::allowsHeavyWork() const
{
    const QDateTime now = m_options.clock->now();
    std::lock_guard lock(m_stateMutex);
    if (!m_busy.empty())
        return false;
    if (!m_pressureAt)
        return true;
    // A pressure time in the future (the wall clock was set back) keeps the
    // gate closed: the difference is negative.
    return m_pressureAt->msecsTo(now) >= kPressureHoldSeconds * 1000;
}

void ResourceGovernor::setBusy(bool on, Busy reason)
{
    std::size_t count = 0;
    {
        std::lock_guard lock(m_stateMutex);
        if (!on) {
            m_busy.erase(reason);
            return;
        }
        if (!m_busy.insert(reason).second)
            return;
        count = m_busy.size();
    }
    if (count != 1)
        return;
    const Unloaders actions = unloaders();
    if (actions.chat)
        actions.chat();
    if (actions.embedding)
        actions.embedding();
}

void ResourceGovernor::setUnloaders(Unloaders unloaders)
{
    std::lock_guard lock(m_unloadersMutex);
    m_unloaders = std::move(unloaders);
}

ResourceGovernor::Unloaders ResourceGovernor::unloaders() const
{
    std::lock_guard lock(m_unloadersMutex);
    return m_unloaders;
}

void ResourceGovernor::startMonitoring()
{
    std::lock_guard lock(m_sourceMutex);
    if (m_source.isActive())
        return;
    m_lastLevel = PressureLevel::normal;
    m_source = m_options.clock->scheduleRepeating(
        kPollInterval, [this] { poll(); }, std::chrono::milliseconds(500));
}

bool ResourceGovernor::isMonitoring() const
{
    std::lock_guard lock(m_sourceMutex);
    return m_source.isActive();
}

void ResourceGovernor::poll()
{
    const PressureLevel level = readPressureLevel(m_options.pressurePath).value_or(PressureLevel::normal);
    bool rose = false;
    {
        std::lock_guard lock(m_sourceMutex);
        rose = level > m_lastLevel;
        m_lastLevel = level;
    }
    if (rose)
        handleMemoryPressure();
}

void ResourceGovernor::handleMemoryPressure()
{
    bool busy = false;
    {
        const QDateTime now = m_options.clock->now();
        std::lock_guard lock(m_stateMutex);
        // Only ever forward: a late event never reopens the gate early.
        if (!m_pressureAt || *m_pressureAt < now)
            m_pressureAt = now;
        busy = !m_busy.empty();
    }
    const Unloaders actions = unloaders();
    if (actions.chat)
        actions.chat();
    if (actions.embedding)
        actions.embedding();
    // A meeting being transcribed keeps its speech model.
    if (!busy && actions.speech)
        actions.speech();
    if (actions.vectors)
        actions.vectors();
    qCInfo(lcApp, "Memory pressure: idle models freed");
}

std::optional<ResourceGovernor::PressureLevel> ResourceGovernor::readPressureLevel(const QString& path)
{
    // "some avg10=0.00 avg60=0.00 avg300=0.00 total=0"
    // "full avg10=0.00 avg60=0.00 avg300=0.00 total=0"
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<double> some;
    std::optional<double> full;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("avg10="))
            continue;
        bool ok = false;
        const double value = fields[1].mid(6).toDouble(&ok);
        if (!ok)
            continue;
        if (fields[0] == "some")
            some = value;
        else if (fields[0] == "full")
            full = value;
    }
    if (!some)
        return std::nullopt;
    if (full && *full >= kCriticalFullAvg10)
        return PressureLevel::critical;
    if (*some >= kWarningSomeAvg10)
        return PressureLevel::warning;
    return PressureLevel::normal;
}

std::uint64_t ResourceGovernor::physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

bool ResourceGovernor::isLowMemory()
{
    static const bool low = isLowMemory(physicalMemoryBytes());
    return low;
}

} // namespace tavrik
