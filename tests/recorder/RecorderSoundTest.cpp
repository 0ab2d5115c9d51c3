// The screen recorder's sound formats through the real sound server.
#include "platform/audio/AudioCapturePulse.h"
#include "recorder/RecordingWriter.h"
#include "support/PulseSession.h"
#include "support/RecordingMedia.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <mutex>

namespace tavrik {
namespace {

using test::PulseSession;

// What one input delivered.
class Heard {
public:
    AudioCapture::Append consumer()
    {
        return [this](const PcmBuffer& buffer) {
            std::lock_guard lock(m_mutex);
            m_formats.push_back(buffer.format);
            const auto floats = buffer.floats();
            m_samples.insert(m_samples.end(), floats.begin(), floats.end());
        };
    }
    std::vector<PcmFormat> formats() const
    {
        std::lock_guard lock(m_mutex);
        return m_formats;
    }
    // The first channel's last `frames` frames.
    std::vector<float> lastFrames(int channels, std::size_t frames) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<float> mono;
        for (std::size_t i = 0; i < m_samples.size(); i += std::size_t(channels))
            mono.push_back(m_samples[i]);
        return std::vector<float>(mono.end() - std::ptrdiff_t(std::min(frames, mono.size())), mono.end());
    }

private:
    mutable std::mutex m_mutex;
    std::vector<PcmFormat> m_formats;
    std::vector<float> m_samples;
};

// pacat playing a tone into a sink for `seconds`.
std::unique_ptr<QProcess> playTone(const QString& sink, double frequency, double seconds)
{
    auto player = std::make_unique<QProcess>();
    player->start(QStringLiteral("pacat"),
                  {QStringLiteral("--playback"), QStringLiteral("--device=") + sink, QStringLiteral("--format=float32le"),
                   QStringLiteral("--rate=48000"), QStringLiteral("--channels=1")});
    if (!player->waitForStarted())
        return nullptr;
    const PcmBuffer tone = test::sine({SampleFormat::Float32, 48'000, 1}, frequency, 0, int(seconds * 48'000), 0.5f);
    player->write(reinterpret_cast<const char*>(tone.data.data()), qint64(tone.data.size()));
    player->closeWriteChannel();
    return player;
}

using RecorderSoundTest = test::PulseSessionTest;

TEST_F(RecorderSoundTest, BothInputsDeliverTheirToneInTheRecordersFormats)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pacat")).isEmpty())
        GTEST_SKIP() << "pacat is not installed (Debian package pulseaudio-utils)";
    AudioCapturePulse capture;
    Heard system;
    Heard microphone;
    auto systemStream = capture.start(AudioSource::SystemAudio, system.consumer(), RecordingWriter::kSystemFormat);
    auto micStream = capture.start(AudioSource::Microphone, microphone.consumer(), RecordingWriter::kMicrophoneFormat);

    auto speakers = playTone(QString::fromLatin1(PulseSession::kSpeakers), 1000, 1.5);
    auto voice = playTone(QString::fromLatin1(PulseSession::kMicrophoneSink), 440, 1.5);
    ASSERT_TRUE(speakers && voice);
    EXPECT_TRUE(speakers->waitForFinished(15'000) && voice->waitForFinished(15'000));
    systemStream->stop();
    micStream->stop();

    struct Case {
        const char* name;
        const Heard& heard;
        PcmFormat format;
        double tone, other;
    };
    for (const Case& c : {Case{"system", system, RecordingWriter::kSystemFormat, 1000, 440},
                          Case{"microphone", microphone, RecordingWriter::kMicrophoneFormat, 440, 1000}}) {
        SCOPED_TRACE(c.name);
        const auto formats = c.heard.formats();
        ASSERT_FALSE(formats.empty());
        for (const PcmFormat& format : formats)
            ASSERT_EQ(format, c.format);
        // The loudest half second of what was heard holds the tone.
        const auto samples = c.heard.lastFrames(c.format.channels, 48'000 * 3);
        double best = 0, other = 0;
        for (std::size_t at = 0; at + 24'000 <= samples.size(); at += 4'800) {
            const std::span<const float> part(samples.data() + at, 24'000);
            if (const double level = test::toneLevel(part, 48'000, c.tone); level > best) {
                best = level;
                other = test::toneLevel(part, 48'000, c.other);
            }
        }
        EXPECT_GT(best, 0.2);
        EXPECT_LT(other, 0.02);
    }
}

} // namespace
} // namespace tavrik
