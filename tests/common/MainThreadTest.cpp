#include "common/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tavrik;

namespace {

// Processes the main thread's events until `done` or a generous deadline.
template <typename Predicate>
bool pumpUntil(Predicate done)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(MainThread, IsMainThreadOnlyOnTheApplicationThread)
{
    EXPECT_TRUE(isMainThread());
    bool onWorker = true;
    std::thread([&] { onWorker = isMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST(MainThread, RunOnMainFromWorkersReachesTheMainThreadInOrder)
{
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            runOnMain([&, i] {
                allOnMain = allOnMain && isMainThread();
                order.push_back(i); // main thread only, so no lock
            });
        }
    });
    worker.join();
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 50; }));
    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(MainThread, RunOnMainQueuesEvenOnTheMainThreadAndContainsExceptions)
{
    bool ran = false;
    runOnMain([] { throw std::runtime_error("boom"); });
    runOnMain([&] { ran = true; });
    EXPECT_FALSE(ran); // not inline
    EXPECT_NO_THROW(pumpUntil([&] { return ran; }));
    EXPECT_TRUE(ran);
}

TEST(MainThread, RunOnMainWithAContextIsDroppedOnceTheContextIsGone)
{
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    QPointer<QObject> goneGuard(gone.get());
    std::vector<QString> ran;
    runOnMain(kept.get(), [&] { ran.push_back("kept"); });
    std::thread([&, guard = goneGuard] { runOnMain(guard, [&] { ran.push_back("gone"); }); }).join();
    runOnMain(gone.get(), [&] { ran.push_back("gone too"); });
    gone.reset();
    bool last = false;
    runOnMain([&] { last = true; });
    ASSERT_TRUE(pumpUntil([&] { return last; }));
    EXPECT_EQ(ran, std::vector<QString>{"kept"});
}

TEST(MainThreadDeathTest, ViolationReportsFileAndLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifndef NDEBUG
    EXPECT_DEATH(std::thread([] { TAVRIK_ASSERT_MAIN_THREAD(); }).join(), "MainThreadTest\\.cpp:[0-9]+");
#endif
    EXPECT_DEATH(detail::mainThreadViolation("Model.cpp", 42, "update"), "Model\\.cpp:42");
}
