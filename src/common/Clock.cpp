#include "common/Clock.h"

#include "common/Log.h"
#include "common/MainThread.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <mutex>
#include <vector>

namespace tavrik {

namespace {

void invokeLogged(const Clock::Callback& callback) noexcept
{
    try {
        callback();
    } catch (const std::exception& e) {
        qCWarning(lcApp, "Timer callback failed: %s", e.what());
    } catch (...) {
        qCWarning(lcApp, "Timer callback failed with an unknown exception");
    }
}

} // namespace

// --- TimerHandle ---

TimerHandle::TimerHandle(std::shared_ptr<detail::TimerControl> control)
    : m_control(std::move(control))
{
}

TimerHandle::~TimerHandle()
{
    cancel();
}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_control = std::move(other.m_control);
    }
    return *this;
}

void TimerHandle::cancel()
{
    // Moved out first: a callback that resets its own handle re-enters here.
    if (auto control = std::move(m_control))
        control->cancel();
}

bool TimerHandle::isActive() const
{
    return m_control && m_control->isActive();
}

// --- SystemClock ---

namespace {

// One QTimer on the main thread. The QTimer is touched only there; the flags
// are what other threads may read or set.
class SystemTimer final : public detail::TimerControl, public std::enable_shared_from_this<SystemTimer> {
public:
    SystemTimer(Clock::Callback callback, bool repeating)
        : m_callback(std::move(callback))
        , m_repeating(repeating)
    {
    }

    void cancel() override
    {
        m_active = false;
        if (m_cancelled.exchange(true))
            return;
        if (isMainThread())
            release();
        else
            runOnMain([self = shared_from_this()] { self->release(); });
    }

    bool isActive() const override { return m_active; }

    // Main thread.
    void arm(std::chrono::milliseconds delay, Qt::TimerType type)
    {
        if (m_cancelled)
            return;
        m_timer = new QTimer();
        m_timer->setSingleShot(!m_repeating);
        m_timer->setTimerType(type);
        m_timer->setInterval(int(std::clamp<std::int64_t>(delay.count(), 0, INT_MAX)));
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [weak = weak_from_this()] {
            // Holding a reference keeps the callback alive even when it drops
            // its own handle.
            const auto self = weak.lock();
            if (!self || self->m_cancelled)
                return;
            if (!self->m_repeating) {
                self->m_active = false;
                self->release();
            }
            invokeLogged(self->m_callback);
        });
        m_timer->start();
    }

private:
    // Main thread.
    void release()
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater(); // may be inside its own timeout
            m_timer = nullptr;
        }
    }

    const Clock::Callback m_callback;
    const bool m_repeating;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_active{true};
    QTimer* m_timer = nullptr; // main thread only; deleted with deleteLater
};

TimerHandle scheduleSystemTimer(Clock::Duration delay, Clock::Callback callback, Clock::Duration tolerance, bool repeating)
{
    delay = std::max(delay, repeating ? Clock::Duration(1) : Clock::Duration::zero());
    // Qt's coarse timers may fire up to 5% late; allowed only when that fits.
    // Whole-second timers that may be half a second late fire on the
    // process's once-a-second wake-up together, rather than each on its own.
    using std::chrono::milliseconds;
    Qt::TimerType type = Qt::PreciseTimer;
    if (tolerance >= milliseconds(500) && delay >= milliseconds(1000) && delay.count() % 1000 == 0)
        type = Qt::VeryCoarseTimer;
    else if (tolerance.count() > 0 && tolerance * 20 >= delay)
        type = Qt::CoarseTimer;
    auto timer = std::make_shared<SystemTimer>(std::move(callback), repeating);
    if (isMainThread())
        timer->arm(delay, type);
    else
        runOnMain([timer, delay, type] { timer->arm(delay, type); });
    return TimerHandle(timer);
}

} // namespace

Clock& Clock::system()
{
    static SystemClock* const clock = new SystemClock(); // never destroyed: used until exit
    return *clock;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

Clock::MonotonicTime SystemClock::monotonicNow() const
{
    return std::chrono::steady_clock::now();
}

TimerHandle SystemClock::schedule(Duration delay, Callback callback, Duration tolerance)
{
    return scheduleSystemTimer(delay, std::move(callback), tolerance, false);
}

TimerHandle SystemClock::scheduleRepeating(Duration interval, Callback callback, Duration tolerance)
{
    return scheduleSystemTimer(interval, std::move(callback), tolerance, true);
}

// --- ManualClock ---

namespace detail {

class ManualTimer;

struct ManualClockState {
    mutable std::mutex mutex;
    qint64 wallMs = 0;
    Clock::Duration monotonic{0}; // since the clock's arbitrary origin
    std::uint64_t nextSequence = 0;
    std::vector<std::shared_ptr<ManualTimer>> armed;
};

class ManualTimer final : public TimerControl {
public:
    ManualTimer(std::weak_ptr<ManualClockState> clock, Clock::Callback callback, Clock::Duration due, Clock::Duration interval,
                std::uint64_t sequence)
        : callback(std::move(callback))
        , due(due)
        , interval(interval)
        , sequence(sequence)
        , m_clock(std::move(clock))
    {
    }

    void cancel() override
    {
        if (m_cancelled.exchange(true))
            return;
        active = false;
        if (const auto clock = m_clock.lock()) {
            std::lock_guard lock(clock->mutex);
            std::erase_if(clock->armed, [this](const auto& t) { return t.get() == this; });
        }
    }

    bool isActive() const override { return active; }
    bool cancelled() const { return m_cancelled; }

    const Clock::Callback callback;
    // Guarded by the clock's mutex.
    Clock::Duration due;
    const Clock::Duration interval; // zero: one-shot
    std::uint64_t sequence;
    std::atomic<bool> active{true};

private:
    const std::weak_ptr<ManualClockState> m_clock;
    std::atomic<bool> m_cancelled{false};
};

} // namespace detail

namespace {
constexpr Clock::MonotonicTime kManualMonotonicOrigin{std::chrono::hours(1000)};
}

ManualClock::ManualClock(QDateTime start)
    : m_state(std::make_shared<detail::ManualClockState>())
{
    m_state->wallMs = start.toMSecsSinceEpoch();
}

ManualClock::~ManualClock()
{
    std::lock_guard lock(m_state->mutex);
    for (const auto& timer : m_state->armed)
        timer->active = false;
    m_state->armed.clear();
}

QDateTime ManualClock::now() const
{
    std::lock_guard lock(m_state->mutex);
    return QDateTime::fromMSecsSinceEpoch(m_state->wallMs, Qt::UTC);
}

Clock::MonotonicTime ManualClock::monotonicNow() const
{
    std::lock_guard lock(m_state->mutex);
    return kManualMonotonicOrigin + m_state->monotonic;
}

TimerHandle ManualClock::schedule(Duration delay, Callback callback, Duration /*tolerance*/)
{
    std::lock_guard lock(m_state->mutex);
    auto timer = std::make_shared<detail::ManualTimer>(m_state, std::move(callback), m_state->monotonic + std::max(delay, Duration::zero()),
                                                       Duration::zero(), m_state->nextSequence++);
    m_state->armed.push_back(timer);
    return TimerHandle(timer);
}

TimerHandle ManualClock::scheduleRepeating(Duration interval, Callback callback, Duration /*tolerance*/)
{
    interval = std::max(interval, Duration(1));
    std::lock_guard lock(m_state->mutex);
    auto timer = std::make_shared<detail::ManualTimer>(m_state, std::move(callback), m_state->monotonic + interval, interval,
                                                       m_state->nextSequence++);
    m_state->armed.push_back(timer);
    return TimerHandle(timer);
}

void ManualClock::advance(Duration by)
{
    std::unique_lock lock(m_state->mutex);
    const Duration target = m_state->monotonic + std::max(by, Duration::zero());
    for (;;) {
        auto& armed = m_state->armed;
        const auto next = std::min_element(armed.begin(), armed.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
        });
        if (next == armed.end() || (*next)->due > target)
            break;
        // Our own reference: the callback may cancel the timer and drop its handle.
        const std::shared_ptr<detail::ManualTimer> timer = *next;
        m_state->wallMs += (timer->due - m_state->monotonic).count();
        m_state->monotonic = timer->due;
        if (timer->interval == Duration::zero()) {
            armed.erase(next);
            timer->active = false;
        } else {
            timer->due += timer->interval;
            timer->sequence = m_state->nextSequence++;
        }
        lock.unlock();
        if (!timer->cancelled())
            invokeLogged(timer->callback);
        lock.lock();
    }
    m_state->wallMs += (target - m_state->monotonic).count();
    m_state->monotonic = target;
}

void ManualClock::setNow(const QDateTime& wall)
{
    std::lock_guard lock(m_state->mutex);
    m_state->wallMs = wall.toMSecsSinceEpoch();
}

std::size_t ManualClock::pendingTimerCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->armed.size();
}

} // namespace tavrik
