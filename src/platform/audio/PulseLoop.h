#pragma once

// Helpers for code that drives libpulse from a pa_threaded_mainloop. Only for
// src/platform/audio's own .cpp files: it pulls in the PulseAudio headers
// (their headers name pulse::Connection by a forward declaration).

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <chrono>
#include <optional>

namespace tavrik::pulse {

// Holds the threaded mainloop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

// Wakes a waiting caller when its time is up. Lives under the loop's lock
// (and must be destroyed under it); armed once a context exists, as libpulse
// measures it on the monotonic clock only through a context.
struct Deadline {
    pa_threaded_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;
    pa_time_event* event = nullptr;
    pa_usec_t due = 0;
    bool passed = false;

    Deadline(pa_threaded_mainloop* l, std::chrono::milliseconds timeout)
        : loop(l)
        , api(pa_threaded_mainloop_get_api(l))
        , due(pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC)
    {
    }
    ~Deadline()
    {
        if (event)
            api->time_free(event);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    void arm(pa_context* context)
    {
        if (!event)
            event = pa_context_rttime_new(context, due, &Deadline::fired, this);
    }

    static void fired(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata)
    {
        auto* self = static_cast<Deadline*>(userdata);
        self->passed = true;
        pa_threaded_mainloop_signal(self->loop, 0);
    }
};

// One threaded mainloop and, under its lock, at most one context on it: what
// each of our libpulse clients holds. The context is made on demand, and made
// again once the server went away.
class Connection {
public:
    // Starts the loop's thread, named `threadName`; isStarted() is false when
    // libpulse could not.
    explicit Connection(const char* threadName);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isStarted() const { return m_loop != nullptr; }
    pa_threaded_mainloop* loop() const { return m_loop; }
    pa_context* context() const { return m_context; } // under the loop's lock

    // Under the loop's lock: whether a ready context stands, waiting for it at
    // most until `deadline`, which stays armed on the context for the
    // caller's further waits. When not, nothing is left connected; `error`
    // then holds libpulse's code if the server refused or failed us, and is
    // left empty when no context could be made or the time ran out.
    bool connect(Deadline& deadline, std::optional<int>* error = nullptr);

    // Under the loop's lock.
    void dropContext();

private:
    static void contextChanged(pa_context*, void* userdata);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr; // under the loop's lock
};

} // namespace tavrik::pulse
