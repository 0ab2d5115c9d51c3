#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tavrik {

// A named FIFO queue whose tasks run one at a time on its own thread.
//
// Labels are reverse-DNS names under the bundle identifier
// ("com.tavrik.Tavrik.capture"); the OS thread carries the label's part after
// the bundle identifier (else its last component), cut to the 15 bytes Linux
// allows, so `top -H` and debuggers show which queue is busy.
//
// A task that throws is logged on the queue and the queue carries on: no
// exception leaves the queue's thread.
//
// With a capacity, at most that many asynchronous tasks wait; queuing one more
// drops the oldest waiting asynchronous task (the running task and tasks
// waited on with sync() are never dropped).
//
// Shutdown: stop() refuses new work, then either runs every task already
// queued (Drain, the default and what the destructor does) or discards them
// (Discard), and joins the thread. Calling it again, or from a task of the
// queue itself, is safe. From its own thread it cannot join: the thread ends
// once the current task returns, and a later stop() or the destructor joins
// it (a queue destroyed by its own task lets its thread finish detached).
class SerialQueue {
public:
    using Task = std::function<void()>;

    enum class Enqueued {
        Queued,
        QueuedDroppingOldest,
        Rejected, // the queue was stopped
    };

    enum class StopMode {
        Drain,
        Discard,
    };

    explicit SerialQueue(QString label, std::size_t capacity = 0); // 0: unbounded
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const;
    std::size_t capacity() const;

    Enqueued async(Task task);

    // Runs the task on the queue after everything queued before it and waits
    // for it. Called from the queue's own thread it runs the task at once
    // instead (waiting would deadlock). Returns false when the task did not run
    // to its end: it threw, or the queue was stopped (or discarded it).
    bool sync(Task task);

    // Blocks until nothing is queued or running. Returns at once when called
    // from the queue's own thread.
    void waitUntilIdle();

    void stop(StopMode mode = StopMode::Drain);

    bool isStopped() const;
    std::size_t pendingCount() const;
    std::size_t droppedCount() const;

    // True on the queue's own thread.
    bool isCurrent() const;
    // The label of the queue whose task runs on the calling thread, or an
    // empty text off every queue.
    static QString currentLabel();

private:
    struct State;
    static void run(std::shared_ptr<State> state);

    // Shared with the worker thread, so a queue destroyed by one of its own
    // tasks leaves the worker a valid state to finish on.
    std::shared_ptr<State> m_state;
    std::mutex m_joinMutex;
    std::thread m_thread;
};

} // namespace tavrik
