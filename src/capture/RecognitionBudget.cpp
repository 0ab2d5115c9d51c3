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

Clock::Duration RecognitionBudget::waitFor(double cpuSeconds) const
{
    std::lock_guard lock(m_mutex);
    const double needed = std::min(kBurst, std::max(0.0, cpuSeconds));
    const double missing = needed - levelAt(m_clock.monotonicNow());
    if (missing <= 0)
        return Clock::Duration::zero();
    return Clock::Duration(std::max<std::int64_t>(1, std::int64_t(std::ceil(missing / kFillPerSecond * 1000.0))));
}

void RecognitionBudget::spend(std::int64_t pixels, double cpuSeconds)
{
    const Clock::MonotonicTime now = m_clock.monotonicNow();
    std::lock_guard lock(m_mutex);
    m_level = levelAt(now) - std::max(0.0, cpuSeconds);
    m_levelAt = now;
    if (pixels > 0 && cpuSeconds > 0)
        m_secondsPerPixel += kLearning * (cpuSeconds / double(pixels) - m_secondsPerPixel);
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
