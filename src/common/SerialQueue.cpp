#include "common/SerialQueue.h"

#include "common/Log.h"

#include <condition_variable>
#include <deque>
#include <exception>

#include <pthread.h>

namespace tavrik {

namespace {

// Linux thread names hold 15 bytes.
QByteArray threadNameFor(const QString& label)
{
    static const QString kPrefix = QStringLiteral(TAVRIK_BUNDLE_ID ".");
    QString name = label;
    if (name.startsWith(kPrefix) && name.size() > kPrefix.size())
        name = name.mid(kPrefix.size());
    else if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0 && dot + 1 < name.size())
        name = name.mid(dot + 1);
    QByteArray bytes = name.toUtf8();
    if (bytes.isEmpty())
        bytes = "serial-queue";
    return bytes.left(15);
}

} // namespace

struct SerialQueue::State {
    struct SyncWaiter {
        bool done = false;
        bool succeeded = false;
    };
    struct Entry {
        Task task;
        SyncWaiter* waiter = nullptr; // set for sync(): never dropped
    };

    State(QString label, std::size_t capacity)
        : label(std::move(label))
        , capacity(capacity)
    {
    }

    // Runs a task with every exception caught and logged; true when it returned.
    bool runTask(const Task& task) const noexcept
    {
        try {
            task();
            return true;
        } catch (const std::exception& e) {
            qCWarning(lcApp, "Task on %s failed: %s", qUtf8Printable(label), e.what());
        } catch (...) {
            qCWarning(lcApp, "Task on %s failed with an unknown exception", qUtf8Printable(label));
        }
        return false;
    }

    const QString label;
    const std::size_t capacity;

    std::mutex mutex;
    std::condition_variable wake; // worker: work queued or stopping
    std::condition_variable idle; // callers: a sync task finished, queue idle
    std::deque<Entry> entries;
    std::size_t asyncPending = 0;
    std::size_t dropped = 0;
    bool running = false;
    bool stopping = false;
};

namespace {
// The State of the queue running on this thread (opaque here).
thread_local const void* t_currentState = nullptr;
} // namespace

SerialQueue::SerialQueue(QString label, std::size_t capacity)
    : m_state(std::make_shared<State>(std::move(label), capacity))
{
    m_thread = std::thread(&SerialQueue::run, m_state);
}

SerialQueue::~SerialQueue()
{
    stop(StopMode::Drain);
    std::lock_guard joinLock(m_joinMutex);
    if (m_thread.joinable())
        m_thread.detach(); // destroyed by its own task; the state outlives us
}

void SerialQueue::run(std::shared_ptr<State> statePtr)
{
    // Our own reference: the queue object may go away while we finish.
    State& state = *statePtr;
    t_currentState = &state;
    ::pthread_setname_np(::pthread_self(), threadNameFor(state.label).constData());

    std::unique_lock lock(state.mutex);
    for (;;) {
        state.wake.wait(lock, [&] { return !state.entries.empty() || state.stopping; });
        if (state.entries.empty())
            break; // stopping, and everything queued has run
        State::Entry entry = std::move(state.entries.front());
        state.entries.pop_front();
        if (!entry.waiter)
            --state.asyncPending;
        state.running = true;
        lock.unlock();

        const bool succeeded = state.runTask(entry.task);
        entry.task = nullptr; // captured state is released off the lock

        lock.lock();
        state.running = false;
        if (entry.waiter) {
            entry.waiter->done = true;
            entry.waiter->succeeded = succeeded;
        }
        if (entry.waiter || state.entries.empty())
            state.idle.notify_all();
    }
    t_currentState = nullptr;
}

const QString& SerialQueue::label() const
{
    return m_state->label;
}

std::size_t SerialQueue::capacity() const
{
    return m_state->capacity;
}

SerialQueue::Enqueued SerialQueue::async(Task task)
{
    State& s = *m_state;
    Task droppedTask; // destroyed after the lock is released
    Enqueued result = Enqueued::Queued;
    {
        std::lock_guard lock(s.mutex);
        if (s.stopping)
            return Enqueued::Rejected;
        if (s.capacity > 0 && s.asyncPending >= s.capacity) {
            for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
                if (!it->waiter) {
                    droppedTask = std::move(it->task);
                    s.entries.erase(it);
                    --s.asyncPending;
                    ++s.dropped;
                    result = Enqueued::QueuedDroppingOldest;
                    break;
                }
            }
        }
        s.entries.push_back({std::move(task), nullptr});
        ++s.asyncPending;
        // Under the lock: once it is released the task may run and even
        // destroy this queue, so nothing of it may be touched after.
        s.wake.notify_one();
    }
    return result;
}

bool SerialQueue::sync(Task task)
{
    State& s = *m_state;
    if (isCurrent())
        return s.runTask(task);

    State::SyncWaiter waiter;
    std::unique_lock lock(s.mutex);
    if (s.stopping)
        return false;
    s.entries.push_back({std::move(task), &waiter});
    s.wake.notify_one();
    s.idle.wait(lock, [&] { return waiter.done; });
    return waiter.succeeded;
}

void SerialQueue::waitUntilIdle()
{
    if (isCurrent())
        return;
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    s.idle.wait(lock, [&] { return s.entries.empty() && !s.running; });
}

void SerialQueue::stop(StopMode mode)
{
    State& s = *m_state;
    std::deque<State::Entry> discarded;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        if (mode == StopMode::Discard) {
            discarded.swap(s.entries);
            s.asyncPending = 0;
            for (auto& entry : discarded) {
                if (entry.waiter) {
                    entry.waiter->done = true;
                    entry.waiter->succeeded = false;
                }
            }
        }
    }
    s.wake.notify_all();
    s.idle.notify_all();
    discarded.clear();

    if (isCurrent())
        return;
    std::lock_guard joinLock(m_joinMutex);
    if (m_thread.joinable())
        m_thread.join();
}

bool SerialQueue::isStopped() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stopping;
}

std::size_t SerialQueue::pendingCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->entries.size();
}

std::size_t SerialQueue::droppedCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->dropped;
}

bool SerialQueue::isCurrent() const
{
    return t_currentState == m_state.get();
}

QString SerialQueue::currentLabel()
{
    return t_currentState ? static_cast<const State*>(t_currentState)->label : QString();
}

} // namespace tavrik
