#include "recorder/RecordingWriter.h"

#include "platform/audio/OwnPlayback.h"
#include "recorder/RecorderError.h"
#include "support/RecordingMedia.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::gradientFrame;
using test::sine;
using test::toneLevel;
using Track = RecordingWriter::Track;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr auto kFrameInterval = 33'333us;
constexpr int kRate = 48'000;

// What the capture and the sound inputs hand a writer, given in any order
// and delivered in the order of its times, as the live threads would.
class Feed {
public:
    Feed(RecordingWriter& writer, Clock::time_point start)
        : m_writer(writer)
        , m_start(start)
    {
    }

    // `count` frames, one every kFrameInterval from the first frame's time,
    // each taken by the encoder before the next comes: a live capture's pace.
    Feed& frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            const auto time = m_start + i * kFrameInterval;
            m_events.push_back({time, [this, i, time] {
                                    m_writer.appendVideo(gradientFrame(kWidth, kHeight, i, time));
                                    ASSERT_TRUE(test::waitUntilTaken(m_writer));
                                }});
        }
        return *this;
    }

    // A tone heard from `from` to `to` (after the first frame), in
    // 4,096-frame buffers stamped with the time their last frame was heard.
    Feed& tone(Track track, double frequency, std::chrono::microseconds from, std::chrono::microseconds to)
    {
        const PcmFormat format = track == Track::system ? RecordingWriter::kSystemFormat : RecordingWriter::kMicrophoneFormat;
        const std::int64_t total = (to - from).count() * kRate / 1'000'000;
        for (std::int64_t at = 0; at < total; at += 4096) {
            const int count = int(std::min<std::int64_t>(4096, total - at));
            const auto heard = m_start + from + std::chrono::microseconds((at + count) * 1'000'000 / kRate);
            m_events.push_back({heard, [this, track, format, frequency, at, count, heard] {
                                    m_writer.appendAudio(track, sine(format, frequency, at, count), heard);
                                }});
        }
        return *this;
    }

    // Runs `action` (e.g. our player starting) at that time among the rest.
    Feed& at(std::chrono::microseconds when, std::function<void()> action)
    {
        m_events.push_back({m_start + when, std::move(action)});
        return *this;
    }

    void deliver()
    {
        std::stable_sort(m_events.begin(), m_events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
        for (const Event& event : m_events)
            event.run();
        m_events.clear();
    }

private:
    struct Event {
        Clock::time_point time;
        std::function<void()> run;
    };
    RecordingWriter& m_writer;
    Clock::time_point m_start;
    std::vector<Event> m_events;
};

class RecordingWriterTest : public ::testing::Test {
protected:
    std::unique_ptr<RecordingWriter> makeWriter(bool systemAudio, bool microphone, int width = kWidth, int height = kHeight)
    {
        return std::make_unique<RecordingWriter>(fileops::createExclusive(m_path), m_path,
                                                 RecordingWriter::Config{width, height, systemAudio, microphone});
    }

    static std::span<const float> window(const std::vector<float>& samples, double fromSeconds, double toSeconds)
    {
        const auto from = std::min(samples.size(), std::size_t(fromSeconds * kRate));
        const auto to = std::min(samples.size(), std::size_t(toSeconds * kRate));
        return std::span<const float>(samples).subspan(from, to - from);
    }

    QTemporaryDir m_folder;
    QString m_path = m_folder.filePath(QStringLiteral("raw.mov"));
    Clock::time_point m_start = Clock::now();
};

TEST(RecordingWriterBitRate, IsThreeBitsAPixelWithinItsBounds)
{
    struct Case {
        int width, height;
        std::int64_t bitRate;
    };
    for (const Case& c :
         {Case{1920, 1080, 6'220'800}, Case{800, 600, 2'500'000}, Case{1920, 1920, 8'000'000}, Case{1000, 1000, 3'000'000}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(RecordingWriter::videoBitRate(c.width, c.height), c.bitRate);
    }
}

TEST_F(RecordingWriterTest, HasAVideoTrackThenOneTrackForEachSoundRecorded)
{
    struct Case {
        const char* name;
        bool system, microphone;
        std::vector<int> channels; // of the sound tracks, in order
    };
    for (const Case& c : {Case{"none", false, false, {}}, Case{"both", true, true, {2, 1}}, Case{"microphone", false, true, {1}}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_path);
        auto writer = makeWriter(c.system, c.microphone);
        Feed feed(*writer, m_start);
        feed.frames(30);
        // Only the microphone speaks: a quiet system sound still has its track.
        if (c.microphone)
            feed.tone(Track::microphone, 440, 0us, 1s);
        feed.deliver();
        EXPECT_EQ(writer->finish(), m_path);

        const auto streams = test::readStreams(m_path);
        ASSERT_EQ(streams.size(), 1 + c.channels.size());
        EXPECT_EQ(streams[0].codec, AV_CODEC_ID_H264);
        EXPECT_EQ(streams[0].profile, FF_PROFILE_H264_HIGH);
        EXPECT_EQ(streams[0].width, kWidth);
        EXPECT_EQ(streams[0].height, kHeight);
        EXPECT_EQ(streams[0].packets, 30);
        for (std::size_t i = 0; i < c.channels.size(); ++i) {
            EXPECT_EQ(streams[1 + i].codec, AV_CODEC_ID_AAC);
            EXPECT_EQ(streams[1 + i].sampleRate, kRate);
            EXPECT_EQ(streams[1 + i].channels, c.channels[i]);
            EXPECT_NEAR(streams[1 + i].start, 0.0, 0.03);
        }
    }
}

TEST_F(RecordingWriterTest, SoundHeardBeforeTheFirstFrameIsCutOff)
{
    auto writer = makeWriter(true, false);
    // A 1 kHz tone for the second before the first frame, 440 Hz after it;
    // the buffer that spans the first frame carries both.
    Feed(*writer, m_start).tone(Track::system, 1000, -1000ms, 0us).tone(Track::system, 440, 0us, 1s).frames(30).deliver();
    writer->finish();

    const auto streams = test::readStreams(m_path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_NEAR(streams[1].start, 0.0, 0.03);
    const auto sound = test::decodeSound(m_path);
    ASSERT_GE(sound.size(), std::size_t(0.9 * kRate));
    EXPECT_LT(sound.size(), std::size_t(1.2 * kRate)) << "the track holds the second before the movie";
    const auto opening = window(sound, 0.03, 0.25);
    EXPECT_GT(toneLevel(opening, kRate, 440), 0.3);
    EXPECT_LT(toneLevel(opening, kRate, 1000), 0.02);
}

TEST_F(RecordingWriterTest, SoundAfterAQuietSpellStaysInStepWithTheVideo)
{
    auto writer = makeWriter(false, true);
    // The microphone delivers nothing from 0.5 s to 2 s.
    Feed(*writer, m_start).frames(90).tone(Track::microphone, 440, 0us, 500ms).tone(Track::microphone, 1000, 2000ms, 3000ms).deliver();
    writer->finish();

    const auto sound = test::decodeSound(m_path);
    ASSERT_GE(sound.size(), std::size_t(2.9 * kRate));
    EXPECT_GT(toneLevel(window(sound, 0.1, 0.4), kRate, 440), 0.3);
    EXPECT_LT(toneLevel(window(sound, 0.6, 1.9), kRate, 440) + toneLevel(window(sound, 0.6, 1.9), kRate, 1000), 0.02);
    EXPECT_GT(toneLevel(window(sound, 2.1, 2.9), kRate, 1000), 0.3);
}

TEST_F(RecordingWriterTest, SystemSoundIsSilentWhileOurOwnPlayerPlays)
{
    auto writer = makeWriter(true, false);
    Feed(*writer, m_start)
        .frames(60)
        .tone(Track::system, 1000, 0us, 2s)
        .at(-1us, [] { ownPlayback::began(); })
        .at(1s, [] { ownPlayback::ended(); })
        .deliver();
    writer->finish();

    const auto sound = test::decodeSound(m_path);
    EXPECT_LT(toneLevel(window(sound, 0.05, 0.95), kRate, 1000), 0.01);
    // The buffers that trail our playback are silent too; then the tone.
    EXPECT_GT(toneLevel(window(sound, 1.3, 1.9), kRate, 1000), 0.3);
}

TEST_F(RecordingWriterTest, WithoutAFrameNothingWasRecordedAndNoFileStays)
{
    auto writer = makeWriter(true, true);
    Feed(*writer, m_start).tone(Track::system, 440, 0us, 1s).deliver();
    // Frames the writer cannot take do not count.
    writer->appendVideo(gradientFrame(kWidth + 2, kHeight, 0, m_start));
    try {
        writer->finish();
        FAIL() << "finished without a frame";
    } catch (const RecorderError& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_EQ(e.sentence(), QStringLiteral("Nothing was recorded."));
    }
    EXPECT_FALSE(QFile::exists(m_path));
}

TEST_F(RecordingWriterTest, ABusyEncoderDropsFramesAndTheCountsAddUp)
{
    constexpr int kBig = 1280, kBigHeight = 720;
    auto writer = makeWriter(false, false, kBig, kBigHeight);
    // Offered as fast as they can be made: far faster than the encoder.
    constexpr int kOffered = 150;
    std::vector<RecordingFramePtr> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(gradientFrame(kBig, kBigHeight, i, m_start));
    for (int i = 0; i < kOffered; ++i) {
        auto frame = std::make_shared<RecordingFrame>(*frames[std::size_t(i % frames.size())]);
        frame->time = m_start + i * kFrameInterval;
        writer->appendVideo(frame);
    }
    // One out of order and one of another size are dropped too.
    writer->appendVideo(gradientFrame(kBig, kBigHeight, 0, m_start));
    writer->appendVideo(gradientFrame(kWidth, kHeight, 0, m_start + 10s));
    writer->finish();

    const auto counts = writer->counts();
    EXPECT_EQ(counts.framesOffered, std::uint64_t(kOffered + 2));
    EXPECT_EQ(counts.framesWritten + counts.framesDropped, counts.framesOffered);
    EXPECT_GT(counts.framesDropped, 2u) << "the capture waited for the encoder";
    const auto streams = test::readStreams(m_path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(std::uint64_t(streams[0].packets), counts.framesWritten);
}

TEST_F(RecordingWriterTest, AnOddSizeIsRefused)
{
    try {
        makeWriter(false, false, 321, 240);
        FAIL() << "an odd width was taken";
    } catch (const RecorderError& e) {
        EXPECT_EQ(e.code(), 3);
    }
}

} // namespace
} // namespace tavrik
