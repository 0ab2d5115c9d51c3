#pragma once

#include <QPointer>

#include <functional>

namespace tavrik {

// True on the thread that owns the QCoreApplication (before one exists: the
// process's initial thread).
bool isMainThread();

// Queues `work` to run on the main thread's event loop, always, even when
// called on the main thread: work posted in order runs in order, and a caller
// never re-enters itself through its own callback. Thread-safe. Work that
// throws is logged and dropped there; with no QCoreApplication the work is
// dropped with a warning.
void runOnMain(std::function<void()> work);

// The same, dropped when `context` is gone by the time the work would run:
// the one way back to the main thread for an object that may be destroyed
// meanwhile. The guard must be taken where the object is known alive, so a
// worker thread passes a QPointer made before it started (`QPointer self(this)`
// on the main thread, then `runOnMain(self, ...)` from anywhere); copies of a
// QPointer may travel between threads, a raw pointer may not.
template <typename T>
void runOnMain(QPointer<T> context, std::function<void()> work)
{
    runOnMain([context = std::move(context), work = std::move(work)] {
        if (context)
            work();
    });
}

// For a caller on `context`'s own thread, where it is alive by definition.
void runOnMain(const QObject* context, std::function<void()> work);

// Runs `work` off the main thread: with `runner` when one is given (tests
// run work inline), else on the shared thread pool at `priority`.
void runInBackground(const std::function<void(std::function<void()>)>& runner, std::function<void()> work, int priority = 0);

namespace detail {
[[noreturn]] void mainThreadViolation(const char* file, int line, const char* function);
}

} // namespace tavrik

// Debug builds stop with the file and line when observable state is touched
// off the main thread; release builds compile it away.
#ifndef NDEBUG
#define TAVRIK_ASSERT_MAIN_THREAD()                                                                                                        \
    do {                                                                                                                                   \
        if (!::tavrik::isMainThread())                                                                                                     \
            ::tavrik::detail::mainThreadViolation(__FILE__, __LINE__, static_cast<const char*>(__func__));                                 \
    } while (false)
#else
#define TAVRIK_ASSERT_MAIN_THREAD()                                                                                                        \
    do {                                                                                                                                   \
    } while (false)
#endif
