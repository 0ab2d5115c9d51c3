// A meeting recorded through the built-in engine's channels end to end: the
// recorder with scripted inputs, the real engine on a tiny random model (its
// words are noise, so the test looks at what happened, not at the text).
#include "speech/WhisperChannel.h"

#include "TinyWhisperModel.h"
#include "common/Clock.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "platform/audio/AudioCaptureFake.h"
#include "platform/speech/SpeechRecognizerFake.h"
#include "speech/WhisperEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

// A second of a voiced tone, or of near silence.
PcmBuffer second(float amplitude)
{
    std::vector<float> samples(16'000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * std::sin(2.0f * 3.14159265f * 220.0f * float(i) / 16'000.0f);
    return PcmBuffer::fromFloats(samples, 16'000, 1);
}

TEST(WhisperMeetingTest, ARecordedMeetingRunsThroughTheEngineAndLeavesItsDiagnostics)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString model = dir.filePath(QStringLiteral("tiny.bin"));
    ASSERT_TRUE(test::TinyWhisperModel::writeTo(model));
    ManualClock clock;
    auto engine = std::make_shared<WhisperEngine>(WhisperEngine::Options{
        .clock = &clock, .modelPath = [model] { return std::optional<QString>(model); }, .lowMemory = false, .activeProcessors = 2});

    auto db = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    QSettings settings(dir.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat);
    auto audio = std::make_shared<AudioCaptureFake>();
    WhisperChannel::Options base;
    base.engine = engine;
    base.clock = &clock;
    base.spokenLanguage = [] { return std::optional<QString>(QStringLiteral("en")); };
    base.livePreview = [] { return false; };
    base.preferredLanguage = [] { return QStringLiteral("en"); };

    MeetingRecorder::Services services;
    services.database = [db] { return db; };
    services.settings = &settings;
    services.audio = audio;
    services.speechRecognizer = std::make_shared<SpeechRecognizerFake>();
    services.speechModelInstalled = [] { return true; };
    services.makeWhisperChannel = whisperChannelFactory(base);
    services.unloadWhisper = [engine] { engine->unload(); };
    services.clock = &clock;
    MeetingRecorder recorder(std::move(services));
    std::optional<std::int64_t> ended;
    recorder.setOnMeetingEnded([&](std::int64_t id, bool) { ended = id; });

    const auto run = [&](const std::function<void(MeetingRecorder::Done)>& operation) {
        bool done = false;
        operation([&] { done = true; });
        QElapsedTimer timer;
        timer.start();
        while (!(done && (recorder.status().kind != MeetingRecorder::Status::Kind::idle || ended)) && timer.elapsed() < 60'000) {
            QCoreApplication::processEvents();
            if (clock.pendingTimerCount() > 0)
                clock.advance(MeetingRecorder::kFinishTimeout);
            QThread::msleep(1);
        }
        return done;
    };
    ASSERT_TRUE(run([&](auto done) { recorder.start(QStringLiteral("en-US"), false, done); }));
    ASSERT_EQ(recorder.status().kind, MeetingRecorder::Status::Kind::recording);
    const std::int64_t id = recorder.status().meetingID;

    // Eight seconds of speech on both sides, then a pause: one chunk each.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(audio->feed(AudioSource::Microphone, second(0.3f)));
        ASSERT_TRUE(audio->feed(AudioSource::SystemAudio, second(0.3f)));
    }
    ASSERT_TRUE(audio->feed(AudioSource::Microphone, second(0.0002f)));
    ASSERT_TRUE(audio->feed(AudioSource::SystemAudio, second(0.0002f)));
    ASSERT_TRUE(run([&](auto done) { recorder.stop(done); }));
    ASSERT_EQ(ended, id);

    const QString diagnostics = settings.value(MeetingRecorder::kDiagnosticsKeyPrefix + QString::number(id)).toString();
    // Whether the pause becomes a chunk of its own depends on whether the
    // speech's chunk is still with the engine when it arrives (a busy machine
    // keeps it longer), so only the buffer counts are fixed.
    EXPECT_TRUE(diagnostics.contains(QStringLiteral("Microphone: 9 buffers, 8 with sound, "))) << diagnostics.toStdString();
    EXPECT_TRUE(diagnostics.contains(QStringLiteral("Computer audio: 9 buffers, 8 with sound, "))) << diagnostics.toStdString();
    EXPECT_FALSE(diagnostics.contains(QStringLiteral(" 0 chunks"))) << diagnostics.toStdString();
    const QDateTime started = db->meetings().meeting(id)->startedAt;
    for (const TranscriptSegment& line : db->meetings().transcript(id)) {
        EXPECT_TRUE(line.speaker == QStringLiteral("you") || line.speaker == QStringLiteral("others"));
        EXPECT_GE(line.at, started);
        EXPECT_LE(line.at, started.addSecs(9));
    }
    EXPECT_FALSE(engine->isLoaded()) << "the recorder lets the model go after a meeting";
}

} // namespace
} // namespace tavrik
