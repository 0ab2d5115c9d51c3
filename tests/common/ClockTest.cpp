#include "common/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace tavrik;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart = QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

struct Fire {
    std::string name;
    qint64 atMs; // wall time seen by the callback, relative to kStart
    bool operator==(const Fire&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Fire& f)
{
    return os << f.name << "@" << f.atMs;
}

class ManualClockTest : public testing::Test {
protected:
    Clock::Callback record(std::string name)
    {
        return [this, name] { fires.push_back({name, kStart.msecsTo(clock.now())}); };
    }

    ManualClock clock{kStart};
    std::vector<Fire> fires;
};

} // namespace

TEST_F(ManualClockTest, FiresDueTimersInOrderWithNowAtTheirDueTime)
{
    const auto start = clock.monotonicNow();
    TimerHandle c = clock.schedule(30ms, record("C"));
    TimerHandle a = clock.schedule(10ms, record("A"));
    TimerHandle b = clock.schedule(10ms, record("B"));
    TimerHandle r = clock.scheduleRepeating(15ms, record("R"));
    TimerHandle late = clock.schedule(46ms, record("late"));

    clock.advance(45ms);
    // Equal due times fire in scheduling order; R was re-armed for 30 after C.
    EXPECT_EQ(fires, (std::vector<Fire>{{"A", 10}, {"B", 10}, {"R", 15}, {"C", 30}, {"R", 30}, {"R", 45}}));
    EXPECT_EQ(kStart.msecsTo(clock.now()), 45);
    EXPECT_EQ(clock.monotonicNow() - start, 45ms);
    EXPECT_FALSE(a.isActive());
    EXPECT_TRUE(r.isActive());
    EXPECT_TRUE(late.isActive());
    EXPECT_EQ(clock.pendingTimerCount(), 2u);
}

TEST_F(ManualClockTest, RepeatingTimerFiresOncePerIntervalPassed)
{
    int count = 0;
    TimerHandle hourly = clock.scheduleRepeating(
        1h, [&] { ++count; }, 15min);
    clock.advance(4h + 59min);
    EXPECT_EQ(count, 4);
    clock.advance(1min);
    EXPECT_EQ(count, 5);
}

TEST_F(ManualClockTest, CancelFromInsideTheCallbackIsSafeAndFinal)
{
    int count = 0;
    TimerHandle repeating;
    repeating = clock.scheduleRepeating(10ms, [&] {
        if (++count == 2) {
            repeating.cancel();
            repeating.cancel();
        }
    });
    // A one-shot that drops its own handle while running.
    TimerHandle selfReset;
    bool selfResetRan = false;
    selfReset = clock.schedule(5ms, [&] {
        selfReset = TimerHandle();
        selfResetRan = true;
    });

    clock.advance(100ms);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(selfResetRan);
    EXPECT_FALSE(repeating.isActive());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(ManualClockTest, DroppedOrReplacedHandlesCancel)
{
    {
        TimerHandle scoped = clock.schedule(1ms, record("scoped"));
    }
    TimerHandle replaced = clock.schedule(1ms, record("replaced"));
    replaced = clock.schedule(2ms, record("replacement"));
    clock.advance(10ms);
    EXPECT_EQ(fires, (std::vector<Fire>{{"replacement", 2}}));
}

TEST_F(ManualClockTest, TimersScheduledByCallbacksFireWithinTheSameAdvance)
{
    TimerHandle second;
    TimerHandle first = clock.schedule(10ms, [&] {
        record("first")();
        second = clock.schedule(5ms, record("second"));
    });
    TimerHandle zero;
    TimerHandle third = clock.schedule(20ms, [&] { zero = clock.schedule(0ms, record("zero")); });
    clock.advance(20ms);
    EXPECT_EQ(fires, (std::vector<Fire>{{"first", 10}, {"second", 15}, {"zero", 20}}));
}

TEST_F(ManualClockTest, SetNowMovesOnlyTheWallClock)
{
    const auto monotonic = clock.monotonicNow();
    TimerHandle t = clock.schedule(1min, record("t"));
    clock.setNow(kStart.addDays(-1));
    EXPECT_TRUE(fires.empty());
    EXPECT_EQ(clock.monotonicNow(), monotonic);
    clock.advance(1min);
    EXPECT_EQ(fires, (std::vector<Fire>{{"t", -86'400'000 + 60'000}}));
}

TEST(ManualClock, HandlesMayOutliveTheClock)
{
    TimerHandle handle;
    {
        ManualClock clock;
        handle = clock.scheduleRepeating(1s, [] {});
    }
    EXPECT_FALSE(handle.isActive());
    handle.cancel();
}

namespace {

template <typename Predicate>
bool pumpUntil(Predicate done)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

TEST(SystemClock, TimersFireOnTheMainThreadWhicheverThreadScheduledThem)
{
    Clock& clock = Clock::system();
    std::atomic<bool> fired{false};
    std::atomic<bool> cancelledFired{false};
    std::thread::id firedOn;
    TimerHandle handle;
    TimerHandle cancelled;
    std::thread([&] {
        cancelled = clock.schedule(0ms, [&] { cancelledFired = true; });
        cancelled.cancel();
        handle = clock.schedule(5ms, [&] {
            firedOn = std::this_thread::get_id();
            fired = true;
        });
    }).join();
    ASSERT_TRUE(pumpUntil([&] { return fired.load(); }));
    EXPECT_EQ(firedOn, std::this_thread::get_id());
    EXPECT_FALSE(cancelledFired);
    EXPECT_FALSE(handle.isActive());
}

TEST(SystemClock, RepeatingTimerCancelledFromItsCallbackStops)
{
    Clock& clock = Clock::system();
    int count = 0;
    TimerHandle repeating;
    repeating = clock.scheduleRepeating(1ms, [&] {
        if (++count == 3)
            repeating = TimerHandle();
    });
    ASSERT_TRUE(pumpUntil([&] { return count == 3; }));
    bool marker = false;
    TimerHandle later = clock.schedule(20ms, [&] { marker = true; });
    ASSERT_TRUE(pumpUntil([&] { return marker; }));
    EXPECT_EQ(count, 3);
}

TEST(SystemClock, NowIsUtcWallTime)
{
    const QDateTime now = Clock::system().now();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_LE(std::abs(now.msecsTo(QDateTime::currentDateTimeUtc())), 5'000);
}
