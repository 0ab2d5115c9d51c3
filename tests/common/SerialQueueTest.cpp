#include "common/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <pthread.h>

using namespace tavrik;

namespace {

// Holds the queue's thread inside a task until released, so tests can fill
// the queue deterministically.
class Gate {
public:
    SerialQueue::Task blocker()
    {
        return [this] {
            m_entered.set_value();
            m_release.get_future().wait();
        };
    }
    void waitEntered() { m_entered.get_future().wait(); }
    void release() { m_release.set_value(); }

private:
    std::promise<void> m_entered;
    std::promise<void> m_release;
};

std::string threadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

TEST(SerialQueue, RunsTasksInOrderOnItsOwnNamedThread)
{
    const struct {
        const char* label;
        const char* threadName;
    } cases[] = {
        {"com.tavrik.Tavrik.capture", "capture"},
        {"com.tavrik.Tavrik.framestore.seal", "framestore.seal"},
        {"com.tavrik.Tavrik.llama.embedding-large", "llama.embedding"},
        {"org.example.worker", "worker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SerialQueue queue(QString::fromLatin1(c.label));
        std::vector<int> order;
        std::string name;
        QString label;
        bool current = false;
        for (int i = 0; i < 100; ++i)
            queue.async([&order, i] { order.push_back(i); });
        queue.async([&] {
            name = threadName();
            label = SerialQueue::currentLabel();
            current = queue.isCurrent();
        });
        queue.waitUntilIdle();
        ASSERT_EQ(order.size(), 100u);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        EXPECT_EQ(name, c.threadName);
        EXPECT_EQ(label, QString::fromLatin1(c.label));
        EXPECT_TRUE(current);
        EXPECT_FALSE(queue.isCurrent());
        EXPECT_TRUE(SerialQueue::currentLabel().isEmpty());
    }
}

TEST(SerialQueue, BoundedQueueDropsTheOldestWaitingTask)
{
    SerialQueue queue(QStringLiteral("com.tavrik.Tavrik.test"), 3);
    Gate gate;
    queue.async(gate.blocker());
    gate.waitEntered(); // the running task is not counted or dropped

    std::vector<int> ran;
    std::vector<SerialQueue::Enqueued> results;
    for (int i = 1; i <= 5; ++i)
        results.push_back(queue.async([&ran, i] { ran.push_back(i); }));
    gate.release();
    queue.waitUntilIdle();

    using E = SerialQueue::Enqueued;
    EXPECT_EQ(results, (std::vector<E>{E::Queued, E::Queued, E::Queued, E::QueuedDroppingOldest, E::QueuedDroppingOldest}));
    EXPECT_EQ(ran, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(queue.droppedCount(), 2u);
}

TEST(SerialQueue, SyncWaitsForEarlierTasksAndIsNeverDropped)
{
    SerialQueue queue(QStringLiteral("com.tavrik.Tavrik.test"), 1);
    Gate gate;
    queue.async(gate.blocker());
    gate.waitEntered();

    std::vector<int> ran;
    queue.async([&] { ran.push_back(1); });
    auto waiter = std::async(std::launch::async, [&] { return queue.sync([&] { ran.push_back(2); }); });
    // Wait until the sync task is queued behind the async one.
    while (queue.pendingCount() < 2)
        std::this_thread::yield();
    // A full queue drops the waiting async task, never the sync one.
    queue.async([&] { ran.push_back(3); });
    gate.release();
    EXPECT_TRUE(waiter.get());
    queue.waitUntilIdle();
    EXPECT_EQ(ran, (std::vector<int>{2, 3}));
}

TEST(SerialQueue, SyncFromItsOwnThreadRunsInline)
{
    SerialQueue queue(QStringLiteral("com.tavrik.Tavrik.test"));
    std::vector<int> ran;
    bool innerResult = false;
    const bool outer = queue.sync([&] {
        ran.push_back(1);
        innerResult = queue.sync([&] { ran.push_back(2); });
        ran.push_back(3);
    });
    EXPECT_TRUE(outer);
    EXPECT_TRUE(innerResult);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, ExceptionsStayOnTheQueue)
{
    SerialQueue queue(QStringLiteral("com.tavrik.Tavrik.test"));
    std::atomic<int> after{0};
    queue.async([] { throw std::runtime_error("boom"); });
    queue.async([] { throw 42; });
    queue.async([&] { ++after; });
    EXPECT_FALSE(queue.sync([] { throw std::logic_error("sync boom"); }));
    EXPECT_TRUE(queue.sync([&] { ++after; }));
    EXPECT_EQ(after, 2);
}

TEST(SerialQueue, StopDrainsPendingWorkAndIsIdempotent)
{
    SerialQueue queue(QStringLiteral("com.tavrik.Tavrik.test"));
    Gate gate;
    queue.async(gate.blocker());
    gate.waitEntered();
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i)
        queue.async([&] { ++ran; });
    auto stopper = std::async(std::launch::async, [&] { queue.stop(); });
    while (!queue.isStopped())
        std::this_thread::yield();
    EXPECT_EQ(queue.async([&] { ran += 100; }), SerialQueue::Enqueued::Rejected);
    gate.release();
    stopper.get();
    EXPECT_EQ(ran, 10);
    queue.stop();
    queue.stop(SerialQueue::StopMode::Discard);
    EXPECT_FALSE(queue.sync([&] { ran += 100; }));
    queue.waitUntilIdle();
    EXPECT_EQ(ran, 10);
}

TEST(SerialQueue, StopWithDiscardDropsPendingWorkAndReleasesSyncCallers)
{
    SerialQueue queue(QStringLiteral("com.tavrik.Tavrik.test"));
    Gate gate;
    queue.async(gate.blocker());
    gate.waitEntered();
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i)
        queue.async([&] { ++ran; });
    auto syncCaller = std::async(std::launch::async, [&] { return queue.sync([&] { ++ran; }); });
    while (queue.pendingCount() < 11)
        std::this_thread::yield();

    auto stopper = std::async(std::launch::async, [&] { queue.stop(SerialQueue::StopMode::Discard); });
    EXPECT_FALSE(syncCaller.get()); // released before the running task ends
    gate.release();
    stopper.get();
    EXPECT_EQ(ran, 0);
}

TEST(SerialQueue, StopFromItsOwnTaskAndDestructionByItsOwnTask)
{
    {
        SerialQueue queue(QStringLiteral("com.tavrik.Tavrik.test"));
        std::atomic<int> ran{0};
        queue.async([&] { queue.stop(); });
        queue.async([&] { ++ran; }); // may or may not be accepted, depending on timing
        queue.waitUntilIdle();
        queue.stop();
        EXPECT_TRUE(queue.isStopped());
    }
    {
        auto queue = std::make_unique<SerialQueue>(QStringLiteral("com.tavrik.Tavrik.test"));
        // Owned by the task, which outlives this scope on the detached thread.
        auto destroyed = std::make_shared<std::promise<void>>();
        auto done = destroyed->get_future();
        queue->async([&queue, destroyed] {
            queue.reset();
            destroyed->set_value();
        });
        done.wait();
        EXPECT_EQ(queue, nullptr);
    }
}
