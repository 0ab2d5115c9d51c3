#include "recorder/Mixdown.h"

#include "recorder/RecorderError.h"
#include "recorder/RecordingWriter.h"
#include "support/MediaFixtures.h"
#include "support/RecordingMedia.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Track = RecordingWriter::Track;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kRate = 48'000;

QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class MixdownTest : public ::testing::Test {
protected:
    // A raw movie of `seconds` at 30 frames a second, with a 1 kHz tone as
    // the system's sound and 440 Hz from the microphone when asked.
    QString writeRaw(bool withSound, int seconds = 2)
    {
        const QString path = m_folder.filePath(QStringLiteral("raw.mov"));
        RecordingWriter writer(fileops::createExclusive(path), path, {kWidth, kHeight, withSound, withSound});
        const Clock::time_point start = Clock::now();
        const int frames = seconds * 30;
        std::int64_t heard = 0; // samples of sound handed on so far
        for (int i = 0; i < frames; ++i) {
            const auto time = start + i * 33'333us;
            writer.appendVideo(test::gradientFrame(kWidth, kHeight, i, time));
            EXPECT_TRUE(test::waitUntilTaken(writer));
            // The sound heard up to this frame, in 4,096-frame buffers.
            while (withSound && (heard + 4096) * 1'000'000 / kRate <= i * 33'333) {
                const auto end = start + std::chrono::microseconds((heard + 4096) * 1'000'000 / kRate);
                writer.appendAudio(Track::system, test::sine(RecordingWriter::kSystemFormat, 1000, heard, 4096, 0.4f), end);
                writer.appendAudio(Track::microphone, test::sine(RecordingWriter::kMicrophoneFormat, 440, heard, 4096, 0.4f), end);
                heard += 4096;
            }
        }
        return writer.finish();
    }

    // Runs the mixdown into m_output; the error it threw, if any.
    std::optional<RecorderError> mix(const QString& raw)
    {
        try {
            mixdownRecording(raw, fileops::createExclusive(m_output), m_output);
        } catch (const RecorderError& e) {
            return e;
        }
        return std::nullopt;
    }

    QTemporaryDir m_folder;
    QString m_output = m_folder.filePath(QStringLiteral("final.mp4"));
};

TEST_F(MixdownTest, CopiesTheVideoAndMixesBothSoundsIntoOneStereoTrackWithTheIndexInFront)
{
    const QString raw = writeRaw(true);
    ASSERT_EQ(test::readStreams(raw).size(), 3u);
    ASSERT_FALSE(mix(raw));

    const auto streams = test::readStreams(m_output);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].codec, AV_CODEC_ID_H264);
    EXPECT_EQ(streams[0].width, kWidth);
    EXPECT_EQ(streams[0].packets, test::readStreams(raw)[0].packets);
    EXPECT_EQ(streams[1].codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(streams[1].sampleRate, kRate);
    EXPECT_EQ(streams[1].channels, 2);
    EXPECT_NEAR(streams[1].start, 0.0, 0.03);

    const auto boxes = test::topLevelBoxes(m_output);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);

    // Both tones in both channels (the microphone's mono sound in each).
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        const auto sound = test::decodeSound(m_output, 0, channel);
        ASSERT_GE(sound.size(), std::size_t(1.5 * kRate));
        const std::span<const float> middle(sound.data() + kRate / 2, kRate);
        EXPECT_GT(test::toneLevel(middle, kRate, 1000), 0.2);
        EXPECT_GT(test::toneLevel(middle, kRate, 440), 0.2);
        EXPECT_LT(test::toneLevel(middle, kRate, 700), 0.02);
    }
}

TEST_F(MixdownTest, ARecordingWithoutSoundGivesOnlyVideo)
{
    ASSERT_FALSE(mix(writeRaw(false)));
    const auto streams = test::readStreams(m_output);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec, AV_CODEC_ID_H264);
    EXPECT_GT(streams[0].packets, 0);
}

TEST_F(MixdownTest, AMovieWithoutVideoIsRefused)
{
    if (!test::haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString raw = m_folder.filePath(QStringLiteral("sound.mov"));
    ASSERT_EQ(test::runFfmpeg(test::tone(1, kRate) + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), raw}), QString());
    const auto error = mix(raw);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 4);
    EXPECT_EQ(error->sentence(), QStringLiteral("The recording has no video."));
}

TEST_F(MixdownTest, AMovieCutOffFailsAndIsLeftAsItWas)
{
    // The writer's movie keeps its index at the end; a finished file (index
    // in front) cut off reads until the data runs out.
    const QString raw = writeRaw(true);
    ASSERT_FALSE(mix(raw));
    const QString indexFirst = m_folder.filePath(QStringLiteral("index-first.mp4"));
    ASSERT_TRUE(QFile::rename(m_output, indexFirst));

    struct Case {
        const char* name;
        QString movie;
        int code;
    };
    for (const Case& c : {Case{"index at the end", raw, 5}, Case{"index in front", indexFirst, 6}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_output);
        QFile file(c.movie);
        ASSERT_TRUE(file.resize(file.size() * 6 / 10));
        const QByteArray before = digest(c.movie);

        const auto error = mix(c.movie);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(digest(c.movie), before);
        EXPECT_EQ(QFileInfo(m_output).size(), 0) << "a half-made file was left";
    }
}

} // namespace
} // namespace tavrik
