#pragma once

// What the Evolution Data Server layers share: calls bounded in time, the
// worker thread's private main context and the source registry. Include only
// from .cpp files under platform/calendar: EDS is linked privately.

#include "common/Log.h"
#include "platform/GLibHandles.h"

// GLib uses "signals" as a member name; Qt defines it as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libedataserver/libedataserver.h>
#pragma pop_macro("signals")

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tavrik::eds {

// Calls given up after their timeout whose thread has not ended yet. One
// count for every EDS layer: they all talk to the same services.
std::atomic<int>& stuckCalls();

template <class Result>
struct BoundedCall {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    bool kept = false; // the work let its change stand; the caller waits for it
    Result result{};
    glib::Object<GCancellable> cancellable{g_cancellable_new()};
};

// Asked by work that changes something before it lets the change stand:
// false means the caller has given up, and the work undoes what it did. Once
// it said true, the caller waits for the work to end, however long.
using KeepChange = std::function<bool()>;

// Runs work(cancellable, keep) on a thread of its own and waits for it up to
// `timeout`. A call that does not end in time is cancelled and left to end on
// its own; it answers Result{}, the failure value, as does work that throws.
// While such a thread is still stuck, later calls fail at once.
template <class Result>
Result runBounded(std::chrono::milliseconds timeout, std::function<Result(GCancellable*, const KeepChange&)> work)
{
    if (stuckCalls().load() > 0) {
        qCWarning(lcApp, "Calendar service has still not answered an earlier call");
        return Result{};
    }
    auto call = std::make_shared<BoundedCall<Result>>();
    try {
        std::thread([call, work = std::move(work)] {
            const KeepChange keep = [&call] {
                std::lock_guard lock(call->mutex);
                call->kept = !call->abandoned;
                return call->kept;
            };
            Result result{};
            try {
                result = work(call->cancellable.get(), keep);
            } catch (const std::exception& e) {
                qCWarning(lcApp, "Calendar call failed: %s", e.what());
            }
            std::lock_guard lock(call->mutex);
            if (call->abandoned)
                --stuckCalls();
            else
                call->result = std::move(result);
            call->done = true;
            call->finished.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        qCWarning(lcApp, "Calendar call could not start: %s", e.what());
        return Result{};
    }

    {
        std::unique_lock lock(call->mutex);
        if (call->finished.wait_for(lock, timeout, [&] { return call->done; }))
            return std::move(call->result);
        if (call->kept) {
            // The change stands: only the worker's clean-up is left.
            call->finished.wait(lock, [&] { return call->done; });
            return std::move(call->result);
        }
        call->abandoned = true;
        ++stuckCalls();
    }
    // Outside the lock: cancelling runs GLib's handlers on this thread.
    g_cancellable_cancel(call->cancellable.get());
    qCWarning(lcApp, "Calendar service gave no answer in time");
    return Result{};
}

// A private main context for the worker thread. EDS delivers its signals to
// the context that was the thread's default when an object was made; this
// one is drained at the end, so nothing queued for it is left behind.
// Declare it before the EDS objects of a call so it outlives them.
class ThreadContext {
public:
    ThreadContext();
    ~ThreadContext();
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

private:
    glib::MainContext m_context;
};

// None when the registry service does not answer.
glib::Object<ESourceRegistry> openRegistry(GCancellable* cancellable);

} // namespace tavrik::eds
