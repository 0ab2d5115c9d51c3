// The pre-roll ring: what it keeps, how it trims, what it hands back.
#include "meetings/recorder/AudioRing.h"

#include "common/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

PcmBuffer constant(std::size_t frames, float value, int rate = 16'000)
{
    return PcmBuffer::fromFloats(std::vector<float>(frames, value), rate, 1);
}

class AudioRingTest : public ::testing::Test {
protected:
    ManualClock m_clock;
};

TEST_F(AudioRingTest, DrainingAnEmptyRingYieldsNothing)
{
    AudioRing ring(QStringLiteral("you"), 900, m_clock);
    EXPECT_FALSE(ring.drain().has_value());
}

TEST_F(AudioRingTest, DrainCutsOneSecondBuffersDatedBackFromTheLatestAppend)
{
    AudioRing ring(QStringLiteral("you"), 900, m_clock);
    ring.append(constant(24'000, 0.25f));
    m_clock.advance(10s);
    ring.append(constant(16'000, 0.25f));
    const QDateTime latest = m_clock.now();
    m_clock.advance(5s);

    const auto held = ring.drain();
    ASSERT_TRUE(held.has_value());
    std::vector<std::size_t> frames;
    for (const PcmBuffer& buffer : held->buffers) {
        EXPECT_EQ(buffer.format, kSpeechFormat);
        frames.push_back(buffer.frameCount());
    }
    EXPECT_EQ(frames, (std::vector<std::size_t>{16'000, 16'000, 8'000}));
    // Treated as one stretch ending at the latest append, gaps and all.
    EXPECT_EQ(held->start, latest.addMSecs(-2'500));
    EXPECT_FALSE(ring.drain().has_value()) << "a drain empties the ring";
    EXPECT_EQ(ring.diagnostics(), QStringLiteral("Microphone held before recording: 0 s"));
}

TEST_F(AudioRingTest, SamplesAreClampedToSixteenBitsAndComeBackScaled)
{
    struct Case {
        float in;
        float out; // after a drain
    };
    const Case cases[] = {
        {1.0f, 1.0f},
        {1.7f, 1.0f},
        {-1.0f, -1.0f},
        {-3.0f, -1.0f},
        {0.5f, 16383.0f / 32767.0f},
        {-0.5f, -16383.0f / 32767.0f},
        {0.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        AudioRing ring(QStringLiteral("you"), 10, m_clock);
        ring.append(constant(8, c.in));
        const auto held = ring.drain();
        ASSERT_TRUE(held.has_value());
        ASSERT_EQ(held->buffers.size(), 1u);
        EXPECT_EQ(held->buffers[0].floats()[0], c.out);
    }
}

TEST_F(AudioRingTest, AFullRingTrimsInBatchesAndKeepsBetweenItsSpanAndThirtySecondsMore)
{
    AudioRing ring(QStringLiteral("others"), 900, m_clock);
    ASSERT_EQ(ring.capacity(), 14'400'000u);
    const PcmBuffer second = constant(16'000, 0.1f);
    std::size_t trims = 0;
    std::size_t previous = 0;
    for (int i = 0; i < 1'000; ++i) {
        ring.append(second);
        const std::size_t count = ring.sampleCount();
        ASSERT_LE(count, ring.capacity() + AudioRing::kTrimSlack);
        if (count < previous) {
            ++trims;
            EXPECT_EQ(count, ring.capacity()) << "right after a trim";
        }
        previous = count;
    }
    EXPECT_EQ(trims, 3u) << "one trim per 30 s past the capacity, not one per append";
    EXPECT_GE(ring.sampleCount(), 900u * 16'000);
    EXPECT_LE(ring.sampleCount(), 930u * 16'000);
}

TEST_F(AudioRingTest, OtherFormatsAreResampledToSixteenKilohertz)
{
    AudioRing ring(QStringLiteral("you"), 900, m_clock);
    ring.append(constant(4'800, 0.2f, 48'000));
    ring.append(constant(4'800, 0.2f, 48'000));
    // The resampler holds back a few frames of the first buffer.
    EXPECT_NEAR(double(ring.sampleCount()), 3'200.0, 64.0);
    ring.append(PcmBuffer::fromInt16s(std::vector<std::int16_t>(1'600, 8'192), 16'000, 1));
    EXPECT_NEAR(double(ring.sampleCount()), 4'800.0, 64.0);
}

TEST_F(AudioRingTest, ReportsWholeSecondsHeldAndNeverTranscribes)
{
    AudioRing ring(QStringLiteral("others"), 900, m_clock);
    ring.append(constant(686'400, 0.1f)); // 42.9 s
    EXPECT_EQ(ring.diagnostics(), QStringLiteral("Computer audio held before recording: 42 s"));
    EXPECT_EQ(ring.sourceIndex(), 1);

    bool called = false;
    ring.setOnSegment([&](const QString&) { called = true; });
    ring.finish(20s); // returns at once: nothing is in flight
    ring.append(constant(16'000, 0.5f));
    EXPECT_FALSE(called);
}

} // namespace
} // namespace tavrik
