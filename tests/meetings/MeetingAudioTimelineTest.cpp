// Where each source's sound lands in the meeting audio file, sample by sample.
#include "meetings/audio/MeetingAudioTimeline.h"

#include "meetings/MeetingAudioTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::constant;

// A timeline on a hand-driven clock, keeping every block it writes.
struct Rig {
    ManualClock clock;
    std::vector<float> written;
    std::vector<std::size_t> blocks;
    MeetingAudioTimeline timeline{clock, [this](std::span<const float> block) {
                                      written.insert(written.end(), block.begin(), block.end());
                                      blocks.push_back(block.size());
                                  }};

    // Moves the clock to `ms` after the start (the clock counts whole ms,
    // 16 samples each).
    void at(std::int64_t ms)
    {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonicNow() - start).count();
        ASSERT_GE(ms, now);
        clock.advance(std::chrono::milliseconds(ms - now));
    }
    // Whether written[from, to) all equal `value` (exactly, or within a
    // converter's ripple).
    ::testing::AssertionResult holds(std::int64_t from, std::int64_t to, float value, float tolerance = 0) const
    {
        if (std::int64_t(written.size()) < to)
            return ::testing::AssertionFailure() << "only " << written.size() << " samples written, wanted " << to;
        for (std::int64_t i = from; i < to; ++i)
            if (std::abs(written[std::size_t(i)] - value) > tolerance)
                return ::testing::AssertionFailure() << "sample " << i << " is " << written[std::size_t(i)] << ", not " << value;
        return ::testing::AssertionSuccess();
    }

    const Clock::MonotonicTime start = clock.monotonicNow();
};

TEST(MeetingAudioTimeline, PlacesSourcesByTheClockAndSumsThemWithoutScaling)
{
    Rig rig;
    // 1 s of 0.25 heard by 1.0 s: it started at 0.
    rig.at(1000);
    rig.timeline.append(constant(16'000, 0.25f), 0);
    // 0.5 s of 0.5 from the other source heard by 1.25 s: 0.75 s to 1.25 s.
    rig.at(1250);
    rig.timeline.append(constant(8'000, 0.5f), 1);
    EXPECT_EQ(rig.timeline.cursor(0), 16'000);
    EXPECT_EQ(rig.timeline.cursor(1), 20'000);
    EXPECT_TRUE(rig.written.empty()) << "nothing is two seconds old yet";

    rig.timeline.finish();
    ASSERT_EQ(rig.written.size(), 20'000u);
    EXPECT_TRUE(rig.holds(0, 12'000, 0.25f));
    EXPECT_TRUE(rig.holds(12'000, 16'000, 0.75f));
    EXPECT_TRUE(rig.holds(16'000, 20'000, 0.5f));
}

TEST(MeetingAudioTimeline, ClampsTheSumToFullScale)
{
    for (const float level : {0.8f, -0.8f}) {
        SCOPED_TRACE(level);
        Rig rig;
        rig.at(500);
        rig.timeline.append(constant(8'000, level), 0);
        rig.timeline.append(constant(8'000, level), 1);
        rig.timeline.finish();
        EXPECT_TRUE(rig.holds(0, 8'000, level > 0 ? 1.0f : -1.0f));
    }
}

TEST(MeetingAudioTimeline, KeepsACursorWithinHalfASecondOfTheClockAndResetsItBeyond)
{
    struct Case {
        const char* what;
        std::int64_t frames; // the second buffer's length, heard at 1.6 s
        std::int64_t start; // where it lands
    };
    // The first buffer leaves the cursor at 16,000; at 1.6 s (25,600) a
    // buffer of n frames is expected at 25,600 - n.
    const Case cases[] = {
        {"8,000 early keeps its place", 1'600, 16'000},
        {"8,001 early goes back on the clock", 1'599, 24'001},
        {"8,000 late keeps its place", 17'600, 16'000},
        {"8,001 late goes back on the clock", 17'601, 7'999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.at(1000);
        rig.timeline.append(constant(16'000, 0.1f), 0);
        rig.at(1600);
        rig.timeline.append(constant(std::size_t(c.frames), 0.2f), 0);
        EXPECT_EQ(rig.timeline.cursor(0), c.start + c.frames);
    }
}

TEST(MeetingAudioTimeline, NeverPlacesASourceBeforeWhatIsWrittenAndDropsWhatComesTooLate)
{
    Rig rig;
    rig.at(1000);
    rig.timeline.append(constant(16'000, 0.1f), 0);
    // Another source at 3.4 s writes everything before 1.4 s (22,400).
    rig.at(3400);
    rig.timeline.append(constant(1'600, 0.0f), 1);
    ASSERT_EQ(rig.timeline.flushedUpTo(), 22'400);

    // A new source's first buffer reaching back before that starts there.
    rig.timeline.append(constant(48'000, 0.3f), 2);
    EXPECT_EQ(rig.timeline.cursor(2), 22'400 + 48'000);

    // Source 0 is within half a second and keeps its cursor at 16,000; its
    // first 6,400 samples fall on what is already written and are lost.
    rig.timeline.append(constant(32'000, 0.5f), 0);
    EXPECT_EQ(rig.timeline.cursor(0), 48'000);
    rig.timeline.finish();
    EXPECT_TRUE(rig.holds(0, 16'000, 0.1f));
    EXPECT_TRUE(rig.holds(16'000, 22'400, 0.0f)) << "written before the late audio came";
    EXPECT_TRUE(rig.holds(22'400, 48'000, 0.8f));
    EXPECT_TRUE(rig.holds(48'000, 70'400, 0.3f));
}

TEST(MeetingAudioTimeline, SkipsAPauseLongerThanTheRing)
{
    Rig rig;
    rig.at(1000);
    rig.timeline.append(constant(16'000, 0.5f), 0);
    // Silence from every source until 20 s; the first buffer after it lies
    // beyond the ring and is lost, and the flush writes one ring's worth
    // (the earlier sound, then silence) and skips the rest of the pause.
    rig.at(20'000);
    rig.timeline.append(constant(16'000, 0.25f), 0);
    EXPECT_EQ(rig.written.size(), std::size_t(MeetingAudioTimeline::kRingSamples));
    EXPECT_EQ(rig.timeline.flushedUpTo(), 320'000 - 32'000);
    rig.at(21'000);
    rig.timeline.append(constant(16'000, 0.75f), 0);
    rig.timeline.finish();

    ASSERT_EQ(rig.written.size(), 128'000u + 48'000u);
    EXPECT_TRUE(rig.holds(0, 16'000, 0.5f));
    EXPECT_TRUE(rig.holds(16'000, 128'000 + 32'000, 0.0f)) << "the 0.25 buffer is lost";
    EXPECT_TRUE(rig.holds(128'000 + 32'000, 128'000 + 48'000, 0.75f));
    for (std::size_t block : rig.blocks)
        EXPECT_LE(block, std::size_t(MeetingAudioTimeline::kBlockFrames));
}

TEST(MeetingAudioTimeline, ConvertsEachSourceAndMakesANewConverterWhenItsFormatChanges)
{
    Rig rig;
    const PcmFormat stereo48k{SampleFormat::Int16, 48'000, 2};
    const PcmFormat mono44k{SampleFormat::Float32, 44'100, 1};

    // Empty buffers and buffers no converter takes are dropped; the source
    // carries on with its next good buffer.
    rig.at(1000);
    rig.timeline.append(PcmBuffer{kSpeechFormat, {}}, 0);
    rig.timeline.append(PcmBuffer::fromFloats(std::vector<float>(100, 0.5f), 0, 1), 0);
    EXPECT_FALSE(rig.timeline.cursor(0));

    rig.timeline.append(test::tone(stereo48k, 48'000, 0, 0.5), 0);
    const std::int64_t afterFirst = rig.timeline.cursor(0).value_or(0);
    EXPECT_NEAR(afterFirst, 16'000, 64) << "48 kHz stereo becomes a third as many mono frames";
    rig.at(2000);
    rig.timeline.append(test::tone(mono44k, 44'100, 0, 0.5), 0);
    EXPECT_NEAR(*rig.timeline.cursor(0) - afterFirst, 16'000, 64);
    rig.at(2500);
    rig.timeline.append(constant(8'000, 0.5f), 0); // already 16 kHz mono: used as it is
    rig.timeline.finish();

    // The level survives both conversions, past the filters' edges.
    EXPECT_TRUE(rig.holds(2'000, 14'000, 0.5f, 0.01f));
    EXPECT_TRUE(rig.holds(afterFirst + 2'000, afterFirst + 14'000, 0.5f, 0.01f));
    EXPECT_TRUE(rig.holds(std::int64_t(rig.written.size()) - 8'000, std::int64_t(rig.written.size()), 0.5f));
}

} // namespace
} // namespace tavrik
