#include "capture/CaptureMetrics.h"
#include "capture/CaptureService.h"
#include "capture/FramePipeline.h"
#include "capture/FrameReceiver.h"
#include "platform/desktop/ScreenSourceFake.h"
#include "platform/identity/AppIdentity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <future>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using Status = CaptureService::Status;

DisplayInfo display(std::uint32_t id, QRect frame, bool primary = false)
{
    return DisplayInfo{id, QStringLiteral("monitor-%1").arg(id), frame, primary};
}

class CaptureServiceTest : public ::testing::Test {
protected:
    CaptureServiceTest() { source.displayList = {display(11, QRect(0, 0, 1920, 1080), true), display(12, QRect(1920, 0, 1280, 1024))}; }

    void run(double interval)
    {
        service.setDesiredIntent(CaptureIntent::running(interval));
        service.apply();
    }
    void pause()
    {
        service.setDesiredIntent(CaptureIntent::paused(PauseReason::idle));
        service.apply();
    }
    // Stop reports travel to the main thread through its event queue.
    static void deliverQueued() { QCoreApplication::processEvents(); }

    static FrameReceiver* receiverOf(const ScreenSourceFake::StreamRecord& r) { return dynamic_cast<FrameReceiver*>(r.output); }

    ManualClock clock;
    CaptureMetrics metrics{clock};
    FramePipeline pipeline{metrics};
    ScreenSourceFake source;
    CaptureService service{metrics, pipeline, source, clock};
};

TEST_F(CaptureServiceTest, FreshServiceOnlyReportsStopped)
{
    EXPECT_EQ(service.status(), Status::stopped());
    EXPECT_EQ(service.captureSize(), QSizeF(0, 0));
    EXPECT_EQ(service.targetWidth(), 2560);
    EXPECT_EQ(service.desiredIntent(), CaptureIntent::paused(PauseReason::disabled));
    service.apply();
    EXPECT_EQ(service.status(), Status::stopped());
    EXPECT_TRUE(source.streams.empty());
}

TEST_F(CaptureServiceTest, StartsOnTheMainDisplayAndOnlyOnce)
{
    std::vector<Status> statuses;
    QObject::connect(&service, &CaptureService::statusChanged, [&](const Status& s) { statuses.push_back(s); });
    run(1.0);
    EXPECT_EQ(statuses, (std::vector<Status>{Status::starting(), Status::running(1.0)}));
    ASSERT_EQ(source.streams.size(), 1u);
    const auto& stream = *source.streams[0];
    EXPECT_TRUE(stream.started);
    EXPECT_EQ(stream.filter.displayID, 11u);
    EXPECT_TRUE(stream.filter.excludedAppIDs.contains(AppIdentity::ownAppID()));
    EXPECT_EQ(stream.configuration.width, 1920);
    EXPECT_EQ(stream.configuration.height, 1080);
    EXPECT_EQ(stream.configuration.minimumFrameInterval, 1000ms);
    EXPECT_EQ(stream.configuration.queueDepth, 5);
    EXPECT_FALSE(stream.configuration.showsCursor);
    ASSERT_TRUE(receiverOf(stream));
    EXPECT_EQ(receiverOf(stream)->displayID(), 0u);
    EXPECT_EQ(receiverOf(stream)->displayBounds(), QRectF());
    EXPECT_EQ(metrics.counters().streamStarts, 1);

    run(1.0);
    EXPECT_EQ(source.streams.size(), 1u);
    EXPECT_EQ(source.streams[0]->configurationUpdates, 0);
    EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(CaptureServiceTest, MainDisplayIsThePrimaryElseTheFirst)
{
    source.displayList = {display(1, QRect(0, 0, 800, 600)), display(2, QRect(800, 0, 1024, 768), true)};
    run(1.0);
    EXPECT_EQ(source.streams.back()->filter.displayID, 2u);
    pause();
    source.displayList = {display(3, QRect(0, 0, 800, 600)), display(4, QRect(800, 0, 1024, 768))};
    run(1.0);
    EXPECT_EQ(source.streams.back()->filter.displayID, 3u);
}

TEST_F(CaptureServiceTest, PictureSizeFollowsTheTargetWidth)
{
    const struct {
        QSize display;
        std::optional<int> target;
        QSize expected;
    } cases[] = {
        {{3024, 1964}, 2560, {2560, 1662}}, // truncated, aspect kept
        {{3024, 1964}, std::nullopt, {3024, 1964}},
        {{1920, 1080}, 2560, {1920, 1080}}, // never scaled up
        {{3840, 2160}, 1920, {1920, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.display.width() << " -> " << c.target.value_or(0));
        pause();
        source.displayList = {display(1, QRect(QPoint(0, 0), c.display), true)};
        service.setTargetWidth(c.target);
        run(1.0);
        EXPECT_EQ(source.streams.back()->configuration.width, c.expected.width());
        EXPECT_EQ(source.streams.back()->configuration.height, c.expected.height());
        EXPECT_EQ(service.captureSize(), QSizeF(c.expected));
    }
}

TEST_F(CaptureServiceTest, TargetWidthChangesReconfigureOnlyWhileRunning)
{
    source.displayList = {display(1, QRect(0, 0, 3840, 2160), true)};
    service.setTargetWidth(1280); // stopped: only stored
    EXPECT_TRUE(source.streams.empty());
    run(2.0);
    EXPECT_EQ(source.streams[0]->configuration.width, 1280);
    service.setTargetWidth(1280);
    EXPECT_EQ(source.streams[0]->configurationUpdates, 0);
    service.setTargetWidth(std::nullopt);
    EXPECT_EQ(source.streams[0]->configurationUpdates, 1);
    EXPECT_EQ(source.streams[0]->configuration.width, 3840);
    EXPECT_EQ(source.streams[0]->configuration.minimumFrameInterval, 2000ms);
    EXPECT_EQ(service.status(), Status::running(2.0));
}

TEST_F(CaptureServiceTest, NewIntervalReconfiguresOnlyTheMainStream)
{
    service.setCaptureAllDisplays(true);
    run(1.0);
    ASSERT_EQ(source.streams.size(), 2u);
    EXPECT_EQ(source.streams[1]->configuration.minimumFrameInterval, 3000ms);
    run(2.0);
    EXPECT_EQ(service.status(), Status::running(2.0));
    EXPECT_EQ(source.streams[0]->configuration.minimumFrameInterval, 2000ms);
    EXPECT_EQ(source.streams[1]->configurationUpdates, 0);
    EXPECT_EQ(source.streams.size(), 2u);

    source.updateError = QStringLiteral("no");
    run(5.0);
    EXPECT_EQ(service.status(), Status::running(2.0)); // a failed reconfigure changes nothing
}

TEST_F(CaptureServiceTest, SecondaryDisplaysFollowTheSetting)
{
    run(1.0);
    service.setCaptureAllDisplays(true); // restart with the other display
    ASSERT_EQ(source.liveStreams().size(), 2u);
    const auto live = source.liveStreams();
    EXPECT_EQ(receiverOf(*live[0])->displayID(), 0u);
    EXPECT_EQ(receiverOf(*live[1])->displayID(), 12u);
    EXPECT_EQ(receiverOf(*live[1])->displayBounds(), QRectF(1920, 0, 1280, 1024));
    EXPECT_EQ(live[1]->filter.displayID, 12u);
    EXPECT_EQ(service.secondaryStreamCount(), 1);

    run(5.0); // slower than 3 s: the secondary keeps its own until the next start
    service.setCaptureAllDisplays(false);
    EXPECT_EQ(source.liveStreams().size(), 1u);
    EXPECT_EQ(service.status(), Status::running(5.0));

    pause();
    service.setCaptureAllDisplays(true); // stopped: only stored
    EXPECT_TRUE(source.liveStreams().empty());
    run(5.0);
    ASSERT_EQ(source.liveStreams().size(), 2u);
    EXPECT_EQ(source.liveStreams()[1]->configuration.minimumFrameInterval, 5000ms);
}

TEST_F(CaptureServiceTest, ExcludedAppsUpdateEveryFilter)
{
    service.setExcludedBundleIDs({QStringLiteral("1password")}); // stopped: stored for the start
    service.setCaptureAllDisplays(true);
    run(1.0);
    EXPECT_TRUE(source.streams[0]->filter.excludedAppIDs.contains(QStringLiteral("1password")));
    service.setExcludedBundleIDs({QStringLiteral("1password")});
    EXPECT_EQ(source.streams[0]->filterUpdates, 0);
    service.setExcludedBundleIDs({QStringLiteral("firefox")});
    for (const auto& s : source.liveStreams()) {
        EXPECT_EQ(s->filterUpdates, 1);
        EXPECT_TRUE(s->filter.excludedAppIDs.contains(QStringLiteral("firefox")));
        EXPECT_FALSE(s->filter.excludedAppIDs.contains(QStringLiteral("1password")));
        EXPECT_TRUE(s->filter.excludedAppIDs.contains(AppIdentity::ownAppID()));
    }
}

TEST_F(CaptureServiceTest, NoDisplayFailsAndRetries)
{
    source.displayList.clear();
    run(1.0);
    EXPECT_EQ(service.status(), Status::failed(QStringLiteral("No display available to capture.")));
    EXPECT_EQ(metrics.counters().streamErrors, 1);
    EXPECT_TRUE(service.isRetryWaiting());
    source.displayList = {display(1, QRect(0, 0, 640, 480), true)};
    clock.advance(4999ms);
    EXPECT_EQ(service.status().kind(), Status::Kind::failed);
    clock.advance(1ms);
    EXPECT_EQ(service.status(), Status::running(1.0));
    EXPECT_EQ(service.retryCount(), 0);
}

TEST_F(CaptureServiceTest, RetriesFiveTimesWithGrowingDelays)
{
    source.startError = QStringLiteral("The screen could not be read.");
    run(1.0);
    const int delays[] = {5, 10, 15, 20, 25};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(service.isRetryWaiting());
        clock.advance(std::chrono::seconds(delays[i]) - 1ms);
        EXPECT_EQ(source.streams.size(), std::size_t(i + 1));
        clock.advance(1ms);
        EXPECT_EQ(source.streams.size(), std::size_t(i + 2));
    }
    EXPECT_FALSE(service.isRetryWaiting());
    clock.advance(10min);
    EXPECT_EQ(source.streams.size(), 6u);
    EXPECT_EQ(service.status(), Status::failed(QStringLiteral("The screen could not be read.")));
    EXPECT_EQ(metrics.counters().streamErrors, 6);

    // A pause resets the count; the next run starts afresh.
    pause();
    EXPECT_EQ(service.retryCount(), 0);
    EXPECT_EQ(service.status(), Status::stopped());
    source.startError.reset();
    run(1.0);
    EXPECT_EQ(service.status(), Status::running(1.0));
}

TEST_F(CaptureServiceTest, PauseOrStopCancelsAWaitingRetry)
{
    source.startError = QStringLiteral("x");
    run(1.0);
    ASSERT_TRUE(service.isRetryWaiting());
    pause();
    EXPECT_FALSE(service.isRetryWaiting());
    EXPECT_EQ(service.retryCount(), 0);
    clock.advance(1min);
    EXPECT_EQ(source.streams.size(), 1u);

    run(1.0);
    ASSERT_TRUE(service.isRetryWaiting());
    service.stop();
    EXPECT_EQ(service.desiredIntent(), CaptureIntent::paused(PauseReason::disabled));
    clock.advance(1min);
    EXPECT_EQ(source.streams.size(), 2u);
    EXPECT_EQ(service.status(), Status::stopped());
}

TEST_F(CaptureServiceTest, AStreamThatStopsByItselfIsRetried)
{
    run(1.0);
    receiverOf(*source.streams[0])->streamDidStop(QStringLiteral("The connection to the display was lost."));
    deliverQueued();
    EXPECT_EQ(service.status(), Status::failed(QStringLiteral("The connection to the display was lost.")));
    EXPECT_EQ(metrics.counters().streamErrors, 1);
    EXPECT_TRUE(source.streams[0]->destroyed);
    clock.advance(5s);
    EXPECT_EQ(service.status(), Status::running(1.0));
    ASSERT_EQ(source.streams.size(), 2u);

    receiverOf(*source.streams[1])->streamDidStop(std::nullopt);
    deliverQueued();
    EXPECT_EQ(service.status(), Status::failed(QStringLiteral("stream stopped")));
}

TEST_F(CaptureServiceTest, ARetryDoesNotDoubleTheOtherDisplays)
{
    service.setCaptureAllDisplays(true);
    run(1.0);
    ASSERT_EQ(source.liveStreams().size(), 2u);
    receiverOf(*source.streams[0])->streamDidStop(std::nullopt);
    deliverQueued();
    EXPECT_EQ(service.secondaryStreamCount(), 1); // left alone until the retry
    clock.advance(5s);
    EXPECT_EQ(service.status(), Status::running(1.0));
    EXPECT_EQ(source.liveStreams().size(), 2u);
    EXPECT_EQ(service.secondaryStreamCount(), 1);
}

TEST_F(CaptureServiceTest, StopsMadeByTheServiceAreNotFailures)
{
    run(1.0);
    FrameReceiver* receiver = receiverOf(*source.streams[0]);
    // A report already on its way when the service replaced the stream must
    // not end the new one.
    receiver->streamDidStop(QStringLiteral("late"));
    source.changeScreens(); // restart: new stream
    deliverQueued();
    EXPECT_EQ(service.status(), Status::running(1.0));
    EXPECT_EQ(source.liveStreams().size(), 1u);
    EXPECT_EQ(metrics.counters().streamErrors, 0);

    pause();
    deliverQueued();
    EXPECT_EQ(service.status(), Status::stopped());
    EXPECT_FALSE(service.isRetryWaiting());
}

TEST_F(CaptureServiceTest, ScreenChangesRestartOnlyRunningCapture)
{
    source.changeScreens();
    EXPECT_TRUE(source.streams.empty());
    run(1.0);
    source.displayList = {display(21, QRect(0, 0, 2560, 1440), true)};
    source.changeScreens();
    ASSERT_EQ(source.streams.size(), 2u);
    EXPECT_TRUE(source.streams[0]->stopped);
    EXPECT_EQ(source.streams[1]->filter.displayID, 21u);
    EXPECT_EQ(service.captureSize(), QSizeF(2560, 1440));
}

TEST_F(CaptureServiceTest, StoppingEmptiesThePipelineQueue)
{
    run(1.0);
    // Hold the pipeline so the frame waits in its queue.
    std::promise<void> release;
    auto released = release.get_future().share();
    pipeline.processingQueue().async([released] { released.wait(); });
    pipeline.submit(CapturedFrame{});
    EXPECT_EQ(pipeline.waitingCount(), 1u);
    pause();
    EXPECT_EQ(pipeline.waitingCount(), 0u);
    release.set_value();
    pipeline.processingQueue().waitUntilIdle();
    EXPECT_EQ(metrics.counters().processed, 0);
}

} // namespace
} // namespace tavrik
