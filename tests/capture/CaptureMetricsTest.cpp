#include "capture/CaptureMetrics.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

TEST(CaptureMetricsTest, CountersRoundTripThroughJsonWithFieldNamesAndNoAbsentDates)
{
    CaptureCounters counters;
    counters.received = 7;
    counters.lastDirtyFraction = 0.25;
    counters.encodeCPUNanos = 18'000'000'000'000'000'000ull; // beyond the signed range
    counters.browserFallbacks = {QStringLiteral("org.chromium.Chromium (slow reads)")};
    counters.lastFlushAt = QDateTime::fromMSecsSinceEpoch(1'765'000'123'456, Qt::UTC);

    nlohmann::ordered_json json = counters;
    EXPECT_EQ(json.size(), 47u) << "50 fields, three absent dates left out";
    EXPECT_FALSE(json.contains("lastFrameAt"));
    EXPECT_EQ(json.begin().key(), "received");
    EXPECT_EQ(json["lastFlushAt"].get<double>(), 1'765'000'123.456);
    EXPECT_EQ(json.get<CaptureCounters>(), counters);

    json.erase("received");
    EXPECT_THROW(json.get<CaptureCounters>(), nlohmann::json::exception);
}

TEST(CaptureMetricsTest, CPUShareIsZeroWithoutElapsedWallTime)
{
    CPUTracker tracker{10.0, 1000.0};
    EXPECT_DOUBLE_EQ(tracker.sample(10.5, 1001.0), 50.0);
    EXPECT_DOUBLE_EQ(tracker.sample(12.5, 1002.0), 200.0) << "two busy cores";
    EXPECT_EQ(tracker.sample(13.0, 1002.0), 0.0) << "same wall time";
    EXPECT_EQ(tracker.sample(12.0, 1003.0), 0.0) << "negative share";
    EXPECT_EQ(tracker.sample(13.0, 1001.0), 0.0) << "wall clock set back";
}

TEST(CaptureMetricsTest, SamplerRecordsEverySecondAndKeepsTheLast300)
{
    auto metrics = std::make_shared<CaptureMetrics>();
    ManualClock clock;
    double cpu = 100.0;
    MetricsSampler sampler(metrics, clock, {[&] { return cpu; }, [] { return std::uint64_t(3 * 1'048'576); }});
    sampler.start(1s);
    sampler.start(1s);

    cpu += 0.25;
    clock.advance(1s);
    ASSERT_EQ(metrics->samples().size(), 1) << "one loop, however often started";
    EXPECT_DOUBLE_EQ(metrics->samples()[0].cpuPercent, 25.0);
    EXPECT_DOUBLE_EQ(metrics->samples()[0].memoryMB, 3.0);
    EXPECT_EQ(metrics->samples()[0].time, clock.now());

    clock.advance(310s);
    const QList<ResourceSample> samples = metrics->samples();
    ASSERT_EQ(samples.size(), CaptureMetrics::kMaxSamples);
    EXPECT_EQ(samples.last().time, clock.now());
    EXPECT_EQ(samples.first().time, clock.now().addSecs(-299));
}

QStringList g_journal;
void journal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtInfoMsg && QByteArray(context.category ? context.category : "") == "com.tavrik.Tavrik.capture")
        g_journal << message;
}

// A screen that is never remembered shows in the journal: one line a minute
// naming the outcomes that rose, and none while everything was stored.
TEST(CaptureMetricsTest, FramesThatStoredNothingAreReportedOnceAMinute)
{
    auto metrics = std::make_shared<CaptureMetrics>();
    metrics->update([](CaptureCounters& c) { c.extractedEmpty = 5; }); // before the report: not counted
    ManualClock clock;
    NothingStoredReport report(metrics, clock);
    report.start();
    g_journal.clear();
    const QtMessageHandler previous = qInstallMessageHandler(journal);

    metrics->update([](CaptureCounters& c) {
        c.extractedEmpty += 4;
        c.droppedNoContext += 2;
        c.extractedOCR += 9;
    });
    clock.advance(59s);
    EXPECT_TRUE(g_journal.isEmpty());
    clock.advance(1s);
    metrics->update([](CaptureCounters& c) { c.extractedAX += 30; });
    clock.advance(60s);
    metrics->update([](CaptureCounters& c) { c.droppedPrivate += 1; });
    clock.advance(60s);
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_journal,
              (QStringList{QStringLiteral("Frames that stored nothing in the last minute: droppedNoContext +2, extractedEmpty +4"),
                           QStringLiteral("Frames that stored nothing in the last minute: droppedPrivate +1")}));
}

TEST(CaptureMetricsTest, ProcessFiguresAreReadFromTheKernel)
{
    const double before = processCPUSeconds();
    volatile double sink = 0;
    for (int i = 0; i < 20'000'000; ++i)
        sink = sink + i * 0.5;
    EXPECT_GT(processCPUSeconds(), before);
    EXPECT_GT(processFootprintBytes(), 0u);
}

} // namespace
} // namespace tavrik
