// Sound through the built-in engine into the store with nothing scripted: a
// meeting recorded from a private sound server while espeak-ng talks on both
// sides, and a three-minute recording imported from a file. The tiny random
// model's words are noise, so the tests look at where lines land, not at
// their text; with TAVRIK_TEST_WHISPER_MODEL naming a real model the spoken
// word has to come back.
#include "speech/WhisperChannel.h"

#include "TinyWhisperModel.h"
#include "models/ResourceGovernor.h"
#include "common/Clock.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "meetings/import/MeetingImporter.h"
#include "platform/audio/AudioCapturePulse.h"
#include "platform/speech/SpeechRecognizer.h"
#include "speech/WhisperEngine.h"
#include "speech/speakers/VoiceSeparation.h"
#include "support/MediaFixtures.h"
#include "support/PulseSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

// The real model when one is named, else the tiny random one written here.
QString modelFile(const QTemporaryDir& dir, bool* real)
{
    const QString named = qEnvironmentVariable("TAVRIK_TEST_WHISPER_MODEL");
    *real = !named.isEmpty();
    if (*real)
        return named;
    const QString tiny = dir.filePath(QStringLiteral("tiny.bin"));
    return test::TinyWhisperModel::writeTo(tiny) ? tiny : QString();
}

std::shared_ptr<WhisperEngine> engineFor(const QString& model)
{
    return std::make_shared<WhisperEngine>(WhisperEngine::Options{.clock = &Clock::system(),
                                                                  .modelPath = [model] { return std::optional<QString>(model); },
                                                                  .lowMemory = false,
                                                                  .activeProcessors = 2});
}

bool pump(const std::function<bool()>& done, int boundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class WhisperEndToEndTest : public test::PulseSessionTest {
protected:
    void SetUp() override
    {
        test::PulseSessionTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_dir.isValid());
        m_model = modelFile(m_dir, &m_realModel);
        ASSERT_FALSE(m_model.isEmpty());
        if (!m_realModel)
            std::printf("TAVRIK_TEST_WHISPER_MODEL is not set: the tiny random model stands in, so the words are not checked\n");
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    }

    QTemporaryDir m_dir;
    QString m_model;
    bool m_realModel = false;
    std::shared_ptr<Database> m_db;
};

TEST_F(WhisperEndToEndTest, AMeetingFromTheSoundServerIsTranscribedIntoTheStore)
{
    auto engine = engineFor(m_model);
    QSettings settings(m_dir.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat);
    WhisperChannel::Options base;
    base.engine = engine;
    base.clock = &Clock::system();
    base.spokenLanguage = [] { return std::optional<QString>(QStringLiteral("en")); };
    base.livePreview = [] { return false; };
    base.preferredLanguage = [] { return QStringLiteral("en"); };
    base.makeSeparation = makeSpeakerSeparation();

    MeetingRecorder::Services services;
    services.database = [db = m_db] { return db; };
    services.settings = &settings;
    services.audio = std::make_shared<AudioCapturePulse>();
    services.speechRecognizer = std::make_shared<SpeechRecognizerNone>();
    services.speechModelInstalled = [] { return true; };
    services.makeWhisperChannel = whisperChannelFactory(base);
    services.unloadWhisper = [engine] { engine->unload(); };
    MeetingRecorder recorder(std::move(services));
    std::optional<std::int64_t> ended;
    recorder.setOnMeetingEnded([&](std::int64_t id, bool) { ended = id; });

    bool started = false;
    recorder.start(QStringLiteral("en-US"), false, [&] { started = true; });
    ASSERT_TRUE(pump([&] { return started; }, 20'000));
    ASSERT_EQ(recorder.status().kind, MeetingRecorder::Status::Kind::recording) << recorder.status().message.toStdString();
    const std::int64_t id = recorder.status().meetingID;
    const QDateTime began = QDateTime::currentDateTimeUtc();

    ASSERT_TRUE(
        m_pulse->speak(QString::fromLatin1(test::PulseSession::kMicrophoneSink), QStringLiteral("Budget review for the spring launch.")));
    ASSERT_TRUE(m_pulse->speak(QString::fromLatin1(test::PulseSession::kSpeakers), QStringLiteral("The budget is approved for May.")));
    // A pause closes the chunks; the servers deliver a little late.
    pump([] { return false; }, 2'500);

    bool stopped = false;
    recorder.stop([&] { stopped = true; });
    ASSERT_TRUE(pump([&] { return stopped && ended; }, 120'000));
    const QDateTime finished = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(ended, id);

    const QString diagnostics = settings.value(MeetingRecorder::kDiagnosticsKeyPrefix + QString::number(id)).toString();
    for (const char* source : {"Microphone", "Computer audio"}) {
        const QRegularExpression counts(QStringLiteral("%1: \\d+ buffers, (\\d+) with sound, (\\d+) chunks").arg(QLatin1String(source)));
        const QRegularExpressionMatch match = counts.match(diagnostics);
        ASSERT_TRUE(match.hasMatch()) << source << ": " << diagnostics.toStdString();
        EXPECT_GT(match.captured(1).toInt(), 0) << source << " heard nothing";
        EXPECT_GT(match.captured(2).toInt(), 0) << source << " sent nothing to the engine";
    }

    const QDateTime startedAt = m_db->meetings().meeting(id)->startedAt;
    const QList<TranscriptSegment> lines = m_db->meetings().transcript(id);
    ASSERT_FALSE(lines.isEmpty());
    const QRegularExpression speaker(QStringLiteral("^(you|others-\\d+)$"));
    QStringList words;
    for (const TranscriptSegment& line : lines) {
        EXPECT_EQ(line.meetingID, id);
        EXPECT_TRUE(speaker.match(line.speaker).hasMatch()) << line.speaker.toStdString();
        EXPECT_GE(line.at, startedAt.addMSecs(-1)) << "before the meeting";
        EXPECT_LE(line.at, finished) << "after the meeting";
        words << line.text.toLower();
    }
    EXPECT_LE(startedAt, began);
    if (m_realModel) {
        EXPECT_TRUE(words.join(QLatin1Char(' ')).contains(QStringLiteral("budget"))) << words.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_FALSE(engine->isLoaded()) << "the model goes with the meeting";
}

// Counts how many chunks were with the engine each time the importer handed
// over a buffer.
class CountingChannel final : public TranscriptionChannel {
public:
    CountingChannel(ImportChannel inner, std::atomic<int>& most)
        : m_inner(std::move(inner))
        , m_most(most)
    {
    }
    QString name() const override { return m_inner.channel->name(); }
    void setTee(std::shared_ptr<MeetingAudioWriter> tee) override { m_inner.channel->setTee(std::move(tee)); }
    void setOnSegment(SegmentCallback callback) override { m_inner.channel->setOnSegment(std::move(callback)); }
    SegmentCallback onSegment() const override { return m_inner.channel->onSegment(); }
    QString diagnostics() const override { return m_inner.channel->diagnostics(); }
    void append(const PcmBuffer& buffer) override
    {
        const int now = m_inner.inFlight();
        for (int seen = m_most.load(); now > seen && !m_most.compare_exchange_weak(seen, now);) {}
        m_inner.channel->append(buffer);
    }
    void finish(std::chrono::milliseconds timeout) override { m_inner.channel->finish(timeout); }
    void whenIdle() override { m_inner.channel->whenIdle(); }

private:
    ImportChannel m_inner;
    std::atomic<int>& m_most;
};

TEST_F(WhisperEndToEndTest, AThreeMinuteRecordingIsImportedWithOneChunkAtATime)
{
    if (!test::haveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not installed (Debian package ffmpeg)";
    const QString path = m_dir.filePath(QStringLiteral("Long call.m4a"));
    const QString error = test::runFfmpeg(test::tone(180, 16'000) + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    auto engine = engineFor(m_model);
    ResourceGovernor governor({&Clock::system(), QStringLiteral("/nonexistent/pressure")});
    MeetingImporter importer(MeetingImporter::Options{nullptr, &governor, &Clock::system(), nullptr});
    std::vector<double> progress;
    QObject::connect(&importer, &MeetingImporter::statusChanged, [&] {
        if (importer.status().isImporting())
            progress.push_back(importer.status().progress);
    });
    WhisperChannel::Options base;
    base.engine = engine;
    base.clock = &Clock::system();
    const ImportChannelFactory whisper = whisperImportChannelFactory(base);
    std::atomic<int> mostInFlight{0};
    MeetingImporter::Hooks hooks;
    hooks.database = [db = m_db] { return db; };
    hooks.speechModelInstalled = [] { return true; };
    hooks.makeChannel = [&](const ImportChannelRequest& request) {
        ImportChannel made = whisper(request);
        if (!made.channel)
            return made;
        auto counting = std::make_shared<CountingChannel>(made, mostInFlight);
        return ImportChannel{counting, made.inFlight};
    };
    std::optional<std::int64_t> shown;
    hooks.showMeeting = [&](std::int64_t id) { shown = id; };
    importer.setHooks(std::move(hooks));

    importer.importRecording(path);
    ASSERT_TRUE(pump([&] { return !importer.isRunning(); }, 600'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(importer.status(), MeetingImporter::Status::idle()) << importer.status().message.toStdString();

    EXPECT_LE(mostInFlight.load(), 1) << "the reading waits while the engine has more than one chunk";
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
    ASSERT_TRUE(shown);
    const std::optional<MeetingRecord> meeting = m_db->meetings().meeting(*shown);
    ASSERT_TRUE(meeting && meeting->endedAt);
    EXPECT_NEAR(meeting->startedAt.secsTo(*meeting->endedAt), 180, 1);
    const QList<TranscriptSegment> lines = m_db->meetings().transcript(*shown);
    ASSERT_FALSE(lines.isEmpty());
    for (const TranscriptSegment& line : lines) {
        EXPECT_GE(line.at, meeting->startedAt);
        EXPECT_LE(line.at, *meeting->endedAt);
    }
}

} // namespace
} // namespace tavrik
