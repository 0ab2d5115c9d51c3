#include "capture/RecognitionBudget.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tavrik {

namespace {

constexpr double kFillPerSecond = RecognitionBudget::kSustained / 60.0;
// How much of the cost per pixel the latest reading decides.
constexpr double kLearning = 0.25;

} // namespace

RecognitionBudget::RecognitionBudget(const Clock& clock)
    : m_clock(clock)
    , m_levelAt(clock.monotonicNow())
{
}

double RecognitionBudget::levelAt(Clock::MonotonicTime now) const
{
    const double elapsed = std::max(0.0, std::chrono::duration<double>(now - m_levelAt).count());
    return std::min(kBurst, m_level + elapsed * kFillPerSecond);
}

double RecognitionBudget::estimate(std::int64_t pixels) const
{
    std::lock_guard lock(m_mutex);
    return double(std::max<std::int64_t>(0, pixels)) * m_secondsPerPixel;
}

const RecognitionBudget::Held* RecognitionBudget::heldAt(Clock::MonotonicTime now) const
{
    return m_held && now - m_held->since < kHoldFor ? &*m_held : nullptr;
}

Clock::Duration RecognitionBudget::untilLevel(double level, Clock::MonotonicTime now) const
{
    const double missing = level - levelAt(now);
    if (missing <= 0)
        return Clock::Duration::zero();
    return Clock::Duration(std::max<std::int64_t>(1, std::int64_t(std::ceil(missing / kFillPerSecond * 1000.0))));
}

Clock::Duration RecognitionBudget::waitFor(std::int64_t owner, double cpuSeconds) const
{
    const Clock::MonotonicTime now = m_clock.monotonicNow();
    std::lock_guard lock(m_mutex);
    const double needed = std::min(kStartLevel, std::max(0.0, cpuSeconds));
    const Held* held = heldAt(now);
    if (!held || held->owner == owner)
        return untilLevel(needed, now);
    // Another window's reading holds the turn: only what it leaves over.
    return untilLevel(needed + std::min(kStartLevel, held->cpuSeconds), now);
}

void RecognitionBudget::refuse(std::int64_t owner, double cpuSeconds)
{
    const Clock::MonotonicTime now = m_clock.monotonicNow();
    std::lock_guard lock(m_mutex);
    // The turn stays with the window that was refused first until it has
    // run or lapsed: handed to each window refused for it in turn, two
    // windows would refuse each other for ever.
    if (heldAt(now)) {
        if (m_held->owner == owner)
            m_held->cpuSeconds = cpuSeconds;
        return;
    }
    m_held = Held{owner, cpuSeconds, now};
}

Clock::Duration RecognitionBudget::heldOpensIn() const
{
    const Clock::MonotonicTime now = m_clock.monotonicNow();
    std::lock_guard lock(m_mutex);
    const Held* held = heldAt(now);
    return held ? untilLevel(std::min(kStartLevel, held->cpuSeconds), now) : Clock::Duration::zero();
}

void RecognitionBudget::spend(std::int64_t owner, std::int64_t pixels, double cpuSeconds)
{
    const Clock::MonotonicTime now = m_clock.monotonicNow();
    std::lock_guard lock(m_mutex);
    m_level = levelAt(now) - std::max(0.0, cpuSeconds);
    m_levelAt = now;
    if (pixels > 0 && cpuSeconds > 0)
        m_secondsPerPixel += kLearning * (cpuSeconds / double(pixels) - m_secondsPerPixel);
    if (m_held && m_held->owner == owner)
        m_held.reset();
}

double RecognitionBudget::available() const
{
    std::lock_guard lock(m_mutex);
    return levelAt(m_clock.monotonicNow());
}

double RecognitionBudget::threadCPUSeconds()
{
    timespec spent{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent) != 0)
        return 0;
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

} // namespace tavrik
