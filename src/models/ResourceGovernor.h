#pragma once

#include "common/Clock.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace tavrik {

// The one gate for heavy background model work (embedding the memory, writing
// insights): closed while a meeting is recorded or imported, and for ten
// minutes after the kernel last reported memory pressure. It also frees the
// built-in models' memory when the first busy reason is set and on every
// pressure event; the models live above this library, so the application
// hands their unload actions in (setUnloaders).
//
// Memory pressure comes from the kernel's pressure stall information
// (/proc/pressure/memory), read every kPollInterval. A rise of the level from
// normal to warning, or to critical, is one pressure event, as a pressure
// notification would be; staying at a level raises nothing more. The poll and
// its event run on the clock's timer thread; the unload actions only schedule
// the unloading on the models' own queues and return at once.
class ResourceGovernor {
public:
    enum class Busy { recording, importing };
    enum class PressureLevel { normal, warning, critical };

    struct Unloaders {
        std::function<void()> chat; // built-in runtime's chat slot
        std::function<void()> embedding; // built-in runtime's embedding slot
        std::function<void()> speech; // speech-to-text engine
        std::function<void()> vectors; // the vectors held for search by meaning; on pressure only
    };

    struct Options {
        Clock* clock = &Clock::system();
        QString pressurePath = QStringLiteral("/proc/pressure/memory");
    };

    static constexpr std::int64_t kPressureHoldSeconds = 600;
    static constexpr Clock::Duration kPollInterval{2000};
    // Share of the last 10 s in which some task stalled on memory (warning),
    // or all non-idle tasks did (critical), in percent.
    static constexpr double kWarningSomeAvg10 = 10.0;
    static constexpr double kCriticalFullAvg10 = 10.0;
    // Physical memory at or below this counts as a low-memory machine.
    static constexpr std::uint64_t kLowMemoryBytes = 12ull * 1024 * 1024 * 1024;

    explicit ResourceGovernor(Options options);
    ~ResourceGovernor();
    ResourceGovernor(const ResourceGovernor&) = delete;
    ResourceGovernor& operator=(const ResourceGovernor&) = delete;

    static ResourceGovernor& shared();

    // Any thread.
    bool allowsHeavyWork() const;
    void setBusy(bool on, Busy reason);
    void setUnloaders(Unloaders unloaders);

    // Starts polling the pressure file on the clock; later calls do nothing.
    // Without the file (an old kernel, a container) nothing is ever reported.
    void startMonitoring();
    bool isMonitoring() const;
    // One pressure event: closes the gate for kPressureHoldSeconds and frees
    // the models (the speech model only when no meeting is busy).
    void handleMemoryPressure();

    // Reads the pressure file once; nothing when it is missing or malformed.
    static std::optional<PressureLevel> readPressureLevel(const QString& path);

    // Computed once per process from sysconf.
    static bool isLowMemory();
    static bool isLowMemory(std::uint64_t physicalBytes) { return physicalBytes <= kLowMemoryBytes; }
    static std::uint64_t physicalMemoryBytes();

private:
    void poll();
    Unloaders unloaders() const;

    Options m_options;

    mutable std::mutex m_stateMutex;
    std::set<Busy> m_busy;
    std::optional<QDateTime> m_pressureAt;

    mutable std::mutex m_unloadersMutex;
    Unloaders m_unloaders;

    mutable std::mutex m_sourceMutex;
    TimerHandle m_source;
    PressureLevel m_lastLevel = PressureLevel::normal; // under m_sourceMutex
};

} // namespace tavrik
