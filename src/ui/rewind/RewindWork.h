#pragma once

#include "common/Cancellation.h"
#include "common/Clock.h"

#include <QPointer>

#include <exception>
#include <functional>
#include <memory>

// What Rewind's parts share for their background work: reads that count a
// throw as their empty value, one cancellable job of a kind, and pauses on the
// injected clock that land on the main thread.
namespace tavrik::rewind {

// Reads that fail count as their empty value.
template <class T, class Read>
T orEmpty(Read&& read, T fallback = T())
{
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

// Assigns and says whether the value changed, for setters that notify.
template <class T>
bool update(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// One background job of a kind: cancelling it stops its pause and keeps its
// result from being applied.
struct Job {
    Cancellation cancellation;
    TimerHandle wait;
    void cancel()
    {
        cancellation.cancel();
        wait.cancel();
    }
    bool cancelled() const { return cancellation.isCancelled(); }
};
using JobPtr = std::shared_ptr<Job>;

inline void cancel(JobPtr& job)
{
    if (job)
        job->cancel();
    job.reset();
}

// `work` after `delay` on `clock`, on the main thread, while `context` exists.
TimerHandle after(const QObject* context, Clock& clock, Clock::Duration delay, std::function<void()> work);

} // namespace tavrik::rewind
