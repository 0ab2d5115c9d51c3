// A sealed recording played by the meeting player through a private sound
// server: what reaches the speakers is the recording's tone.
#include "meetings/audio/SealedMeetingAudioPlayer.h"

#include "meetings/MeetingAudioTestSupport.h"
#include "platform/audio/AudioPlaybackPulse.h"
#include "support/PulseSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

TEST(SealedMeetingAudioPlayerPulse, PlaysASealedRecordingToTheDefaultOutput)
{
    auto pulse = test::PulseSession::start();
    if (!pulse->isRunning())
        GTEST_SKIP() << pulse->skipReason().toStdString();

    // 1.5 s: half a second of silence, then a 440 Hz tone.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("3.m4a"));
    {
        ManualClock clock;
        MeetingAudioWriter writer(plain, clock);
        ASSERT_GT(test::recordMeeting(writer, clock, 1.5, 440, 0.5, 0.5), 0);
    }
    const SegmentCipher cipher(test::testKey(5));
    const QString sealed = cipher.encryptFile(plain, SegmentCipher::meetingAudioID(3));

    // What the speakers play, from their monitor.
    QProcess speakers;
    speakers.start(QStringLiteral("parecord"),
                   {QStringLiteral("--raw"), QStringLiteral("--device=speakers.monitor"), QStringLiteral("--format=float32le"),
                    QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(speakers.waitForStarted(5000));
    QByteArray heard;
    // Let the recorder settle before the sound starts.
    waitFor(
        [&] {
            heard += speakers.readAllStandardOutput();
            return heard.size() >= 16'000;
        },
        5s);

    SealedMeetingAudioPlayer player(std::make_shared<AudioPlaybackPulse>(), Clock::system());
    player.load(3, sealed, cipher);
    ASSERT_TRUE(waitFor([&] { return !player.loading(); }, 10s));
    ASSERT_FALSE(player.error()) << player.error()->toStdString();
    ASSERT_GT(player.duration(), 1.0);

    double furthest = 0;
    player.togglePlay();
    ASSERT_TRUE(player.isPlaying());
    EXPECT_TRUE(waitFor(
        [&] {
            heard += speakers.readAllStandardOutput();
            furthest = std::max(furthest, player.currentTime());
            return !player.isPlaying();
        },
        10s))
        << "the end of the sound turns playback off";
    EXPECT_GT(furthest, 0.5) << "progress moved while it played";
    EXPECT_EQ(player.currentTime(), 0);
    waitFor(
        [&] {
            heard += speakers.readAllStandardOutput();
            return false;
        },
        300ms);
    speakers.kill();
    speakers.waitForFinished(3000);

    const auto* samples = reinterpret_cast<const float*>(heard.constData());
    const std::size_t count = std::size_t(heard.size()) / sizeof(float);
    double loudest = 0;
    for (std::size_t at = 0; at + 1600 <= count; at += 1600)
        loudest = std::max(loudest, test::rms(samples + at, 1600));
    EXPECT_GT(loudest, 0.2) << "the tone (RMS 0.35) reached the speakers";
}

TEST(SealedMeetingAudioPlayerPulse, WithoutASoundServerOpeningFailsAtOnce)
{
    const QByteArray previous = qgetenv("PULSE_SERVER");
    QTemporaryDir dir;
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath(QStringLiteral("no-server"))));
    AudioPlaybackPulse playback;
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(playback.open(kSpeechFormat, [](float*, std::size_t) { return std::size_t(0); }), AudioPlaybackError);
    EXPECT_LT(timer.elapsed(), 2000);
    if (previous.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);
}

} // namespace
} // namespace tavrik
