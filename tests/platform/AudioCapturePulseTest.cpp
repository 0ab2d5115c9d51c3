#include "platform/audio/AudioCapturePulse.h"

#include "support/PulseSession.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tavrik {
namespace {

using test::PulseSession;
using test::SilentServer;
using namespace std::chrono_literals;

// What one input delivered, kept from the consumer's thread.
class Received {
public:
    AudioCapture::Append consumer()
    {
        return [this](const PcmBuffer& buffer) {
            std::lock_guard lock(m_mutex);
            m_formats.push_back(buffer.format);
            m_frames.push_back(buffer.frameCount());
            double sum = 0;
            for (float v : buffer.floats())
                sum += double(v) * v;
            m_loudest = std::max(m_loudest, std::sqrt(sum / std::max<std::size_t>(1, buffer.frameCount())));
        };
    }
    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }
    double loudest() const // RMS of the loudest buffer
    {
        std::lock_guard lock(m_mutex);
        return m_loudest;
    }
    std::vector<std::size_t> frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    std::vector<PcmFormat> formats() const
    {
        std::lock_guard lock(m_mutex);
        return m_formats;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::size_t> m_frames;
    std::vector<PcmFormat> m_formats;
    double m_loudest = 0;
};

constexpr double kSpeech = 0.01; // RMS; the null sinks give exact zeros when quiet

using AudioCapturePulseTest = test::PulseSessionTest;

struct Route {
    const char* name;
    const char* sink;
    AudioSource hears;
};

class AudioCaptureRouteTest : public AudioCapturePulseTest, public ::testing::WithParamInterface<Route> {};

TEST_P(AudioCaptureRouteTest, SpeechReachesOnlyTheInputThatHearsItsSink)
{
    AudioCapturePulse capture;
    Received microphone;
    Received system;
    auto micStream = capture.start(AudioSource::Microphone, microphone.consumer());
    auto systemStream = capture.start(AudioSource::SystemAudio, system.consumer());
    ASSERT_TRUE(micStream->isRunning());

    ASSERT_TRUE(m_pulse->speak(QString::fromLatin1(GetParam().sink), QStringLiteral("Hello, this is the weekly meeting.")));
    Received& hearing = GetParam().hears == AudioSource::Microphone ? microphone : system;
    Received& other = GetParam().hears == AudioSource::Microphone ? system : microphone;
    EXPECT_TRUE(waitFor([&] { return hearing.loudest() > kSpeech; })) << "loudest " << hearing.loudest();
    micStream->stop();
    systemStream->stop();

    EXPECT_LT(other.loudest(), 1e-4);
    for (const PcmFormat& format : hearing.formats())
        ASSERT_EQ(format, kSpeechFormat);
    // Full blocks, but for a shorter last one handed over at the stop.
    const std::vector<std::size_t> frames = hearing.frames();
    ASSERT_FALSE(frames.empty());
    for (std::size_t i = 0; i + 1 < frames.size(); ++i)
        ASSERT_EQ(frames[i], AudioCapture::kFramesPerBuffer) << "buffer " << i;
    EXPECT_LE(frames.back(), AudioCapture::kFramesPerBuffer);
}

INSTANTIATE_TEST_SUITE_P(Sinks, AudioCaptureRouteTest,
                         ::testing::Values(Route{"MicSinkToMicrophone", PulseSession::kMicrophoneSink, AudioSource::Microphone},
                                           Route{"SpeakersToSystemAudio", PulseSession::kSpeakers, AudioSource::SystemAudio}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioCapturePulseTest, ASlowConsumerLosesItsOldestBuffersWithoutHoldingUpTheOtherInput)
{
    AudioCapturePulse capture({.startTimeout = 5s, .queueCapacity = 2});
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    Received stuck;
    Received system;
    auto stuckAppend = stuck.consumer();
    auto micStream = capture.start(AudioSource::Microphone, [&](const PcmBuffer& buffer) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        stuckAppend(buffer);
    });
    auto systemStream = capture.start(AudioSource::SystemAudio, system.consumer());

    // Blocks arrive every 256 ms; the stuck queue holds two.
    EXPECT_TRUE(waitFor([&] { return micStream->droppedCount() >= 2 && system.count() >= 6; }))
        << "dropped " << micStream->droppedCount() << ", system audio " << system.count();
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    micStream->stop();
    systemStream->stop();

    EXPECT_EQ(systemStream->droppedCount(), 0u);
    EXPECT_GE(stuck.count(), 1u);
    EXPECT_FALSE(micStream->isRunning());
}

TEST_F(AudioCapturePulseTest, NoOutputDeviceIsSaidPlainly)
{
    ASSERT_TRUE(m_pulse->pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
    ASSERT_TRUE(m_pulse->pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
    AudioCapturePulse capture;
    Received system;

    try {
        capture.start(AudioSource::SystemAudio, system.consumer());
        ADD_FAILURE() << "started without a sink";
    } catch (const AudioCaptureError& error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("No audio output to record."));
    }
}

QStringList g_logged;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logged << message;
}

TEST_F(AudioCapturePulseTest, AServerThatGoesAwayIsLoggedAndTheStreamStillStops)
{
    AudioCapturePulse capture;
    Received system;
    Received microphone;
    auto systemStream = capture.start(AudioSource::SystemAudio, system.consumer());
    auto micStream = capture.start(AudioSource::Microphone, microphone.consumer());
    ASSERT_TRUE(waitFor([&] { return system.count() >= 1; }));
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepLog);

    m_pulse->kill();
    const bool ended = waitFor([&] { return !systemStream->isRunning() && !micStream->isRunning(); }, 5s);
    qInstallMessageHandler(previous);

    EXPECT_TRUE(ended);
    EXPECT_TRUE(g_logged.contains(QStringLiteral("System audio stream stopped: Connection terminated.")))
        << g_logged.join(u'|').toStdString();
    EXPECT_TRUE(g_logged.contains(QStringLiteral("Microphone stream stopped: Connection terminated.")))
        << g_logged.join(u'|').toStdString();
    systemStream->stop();
    micStream->stop();
}

TEST_F(AudioCapturePulseTest, TheMicrophoneIsGrantedWhileTheDefaultSourceIsARealInput)
{
    AudioCapturePulse capture;
    EXPECT_TRUE(capture.microphoneGranted()) << "the session's default source is its microphone";
    EXPECT_EQ(capture.unavailableReason(AudioSource::Microphone), std::nullopt);

    // Without the microphone the server falls back to the speakers' monitor,
    // which hears what is played, not the user.
    ASSERT_TRUE(m_pulse->pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
    EXPECT_FALSE(capture.microphoneGranted());

    m_pulse->kill();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(capture.microphoneGranted()) << "no server, no microphone";
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_EQ(capture.unavailableReason(AudioSource::SystemAudio), QStringLiteral("The sound server is not running."));
}

struct Unreachable {
    const char* name;
    bool hung; // a socket that never answers, else none at all
    AudioSource source;
};

class AudioCaptureNoServerTest : public ::testing::TestWithParam<Unreachable> {};

TEST_P(AudioCaptureNoServerTest, StartFailsWithinItsBoundSayingTheServerIsNotRunning)
{
    QTemporaryDir folder;
    const QString socket = folder.path() + QStringLiteral("/native");
    std::optional<SilentServer> silent;
    if (GetParam().hung) {
        silent.emplace(socket);
        ASSERT_TRUE(silent->isListening());
    }
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + socket.toUtf8());
    AudioCapturePulse capture({.startTimeout = 1s, .queueCapacity = 4});
    QElapsedTimer timer;
    timer.start();
    QString sentence;
    try {
        capture.start(GetParam().source, [](const PcmBuffer&) {});
    } catch (const AudioCaptureError& error) {
        sentence = error.sentence();
    }
    const qint64 elapsed = timer.elapsed();
    // The recorder's bar asks first, within the same bound.
    AudioCapturePulse asked({.probeTimeout = 1s});
    timer.restart();
    const std::optional<QString> probed = asked.unavailableReason(GetParam().source);
    const qint64 probeElapsed = timer.elapsed();
    if (previous.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);

    EXPECT_EQ(sentence, QStringLiteral("The sound server is not running."));
    EXPECT_EQ(probed, QStringLiteral("The sound server is not running."));
    EXPECT_LT(probeElapsed, 2500);
    // A hung server is given the whole time-out, a missing one none of it.
    if (GetParam().hung) {
        EXPECT_GE(elapsed, 900);
    }
    EXPECT_LT(elapsed, 2500);
}

TEST(AudioCaptureMicrophoneTest, AHungServerIsGivenOneSecondThenNoMicrophone)
{
    QTemporaryDir folder;
    const QString socket = folder.path() + QStringLiteral("/native");
    SilentServer silent(socket);
    ASSERT_TRUE(silent.isListening());
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + socket.toUtf8());
    AudioCapturePulse capture;
    QElapsedTimer timer;
    timer.start();
    const bool granted = capture.microphoneGranted();
    const qint64 elapsed = timer.elapsed();
    if (previous.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);
    EXPECT_FALSE(granted);
    EXPECT_LT(elapsed, 1500);
}

INSTANTIATE_TEST_SUITE_P(Servers, AudioCaptureNoServerTest,
                         ::testing::Values(Unreachable{"NoneMicrophone", false, AudioSource::Microphone},
                                           Unreachable{"NoneSystemAudio", false, AudioSource::SystemAudio},
                                           Unreachable{"HungMicrophone", true, AudioSource::Microphone},
                                           Unreachable{"HungSystemAudio", true, AudioSource::SystemAudio}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioCapturePulseTest, AMeetingAppRecordsUnderItsApplicationId)
{
    auto app = m_pulse->startMeetingApp(QStringLiteral("org.example.Meeting"));
    QString clients;
    const bool listed = waitFor(
        [&] {
            return m_pulse->pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}, &clients)
                && clients.contains(QStringLiteral("application.id = \"org.example.Meeting\""));
        },
        10s);
    app->kill();
    app->waitForFinished(3000);

    EXPECT_TRUE(listed) << clients.toStdString();
}

} // namespace
} // namespace tavrik
