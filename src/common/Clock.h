#pragma once

#include <QDateTime>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace tavrik {

namespace detail {
// What a TimerHandle controls; each clock has its own kind of timer.
class TimerControl {
public:
    virtual ~TimerControl() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
struct ManualClockState;
} // namespace detail

// Owns one scheduled timer: the timer is cancelled when the handle is
// cancelled, reset, reassigned or destroyed. Cancelling is safe from any
// thread, from inside the timer's own callback, and more than once. A one-shot
// timer is inactive once it has fired.
class [[nodiscard]] TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerControl> control);
    ~TimerHandle();
    TimerHandle(TimerHandle&& other) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;

    void cancel();
    bool isActive() const;

private:
    std::shared_ptr<detail::TimerControl> m_control;
};

// The one source of "now" and of timers, injected wherever time matters so
// tests drive time by hand (ManualClock) instead of sleeping.
//
// Wall time can jump (the user sets the clock); the monotonic reading and the
// timers cannot. Delays are measured on the monotonic reading.
//
// `tolerance` is how late a timer may fire, so the system can batch wake-ups
// (an hourly job with 15 minutes' slack); 0 asks for precision.
class Clock {
public:
    using Duration = std::chrono::milliseconds;
    using MonotonicTime = std::chrono::steady_clock::time_point;
    using Callback = std::function<void()>;

    virtual ~Clock() = default;

    // Wall clock, UTC, millisecond precision.
    virtual QDateTime now() const = 0;
    virtual MonotonicTime monotonicNow() const = 0;

    virtual TimerHandle schedule(Duration delay, Callback callback, Duration tolerance = Duration::zero()) = 0;
    // First fires one interval from now; intervals below 1 ms count as 1 ms.
    virtual TimerHandle scheduleRepeating(Duration interval, Callback callback, Duration tolerance = Duration::zero()) = 0;

    // The process-wide SystemClock.
    static Clock& system();
};

// Real time. Timers are QTimers living on the main thread and their callbacks
// run there, whichever thread scheduled them; they need a running Qt event
// loop. A callback that throws is logged and the timer carries on. Delays are
// capped at about 24.8 days (QTimer's range). A tolerance of at least 5% of
// the delay lets Qt coalesce the timer; a delay of whole seconds with half a
// second's tolerance puts it on Qt's whole-second timers, which share one
// wake-up; the tolerance is otherwise ignored.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    MonotonicTime monotonicNow() const override;
    TimerHandle schedule(Duration delay, Callback callback, Duration tolerance = Duration::zero()) override;
    TimerHandle scheduleRepeating(Duration interval, Callback callback, Duration tolerance = Duration::zero()) override;
};

// Time that moves only when a test says so. Starts at `start` (wall) and at an
// arbitrary fixed monotonic point. advance() fires every timer that falls due
// on the way, in due-time order (ties in the order they were scheduled), on
// the calling thread, with now() and monotonicNow() stepped to each timer's due
// time while its callback runs; a repeating timer is re-armed one interval
// after its due time, so it fires once per interval passed. Timers scheduled
// by a callback fire in the same advance() when they fall due within it.
// Tolerance is ignored: timers fire exactly when due. Thread-safe; callbacks
// run with no lock held.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    MonotonicTime monotonicNow() const override;
    TimerHandle schedule(Duration delay, Callback callback, Duration tolerance = Duration::zero()) override;
    TimerHandle scheduleRepeating(Duration interval, Callback callback, Duration tolerance = Duration::zero()) override;

    void advance(Duration by);
    // Moves the wall clock only (the user changed the time); fires nothing.
    void setNow(const QDateTime& wall);
    std::size_t pendingTimerCount() const;

private:
    // Shared so timers can find it; their handles hold it weakly and may
    // outlive the clock.
    std::shared_ptr<detail::ManualClockState> m_state;
};

} // namespace tavrik
