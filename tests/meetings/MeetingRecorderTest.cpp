// The meeting recorder end to end with stand-ins only at the platform: the
// fake audio inputs, a scripted recogniser, scripted whisper channels and a
// hand-moved clock, over a real encrypted store, settings file and data
// folder.
#include "meetings/recorder/MeetingRecorder.h"

#include "common/Clock.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "meetings/audio/MeetingAudioWriter.h"
#include "meetings/recorder/Channel.h"
#include "platform/audio/AudioCaptureFake.h"
#include "platform/audio/OwnPlayback.h"
#include "platform/speech/SpeechRecognizerFake.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using Kind = MeetingRecorder::Status::Kind;

PcmBuffer second(float level)
{
    return PcmBuffer::fromFloats(std::vector<float>(16'000, level), 16'000, 1);
}

// What the built-in engine's channel looks like from the recorder: counts
// what it is fed, stores a line when the test says so, and can hold back
// whenIdle() like a chunk still being transcribed after the finish timeout.
class ScriptedChannel final : public TranscriptionChannel {
public:
    explicit ScriptedChannel(MeetingRecorder::WhisperChannelRequest request)
        : request(std::move(request))
    {
    }

    QString name() const override { return request.name; }
    void setTee(std::shared_ptr<MeetingAudioWriter> tee) override
    {
        std::lock_guard lock(m_mutex);
        m_tee = std::move(tee);
    }
    void setOnSegment(SegmentCallback callback) override { m_onSegment = std::move(callback); }
    SegmentCallback onSegment() const override { return m_onSegment; }
    void setOnPartial(PartialCallback callback) override { m_onPartial = std::move(callback); }
    QString diagnostics() const override
    {
        std::lock_guard lock(m_mutex);
        return sourceLabel() + QStringLiteral(": ") + QString::number(m_buffers) + QStringLiteral(" buffers");
    }
    void append(const PcmBuffer& buffer) override
    {
        bool first = false;
        const bool sound = hasSound(buffer);
        {
            std::lock_guard lock(m_mutex);
            ++m_buffers;
            if (sound)
                ++m_loud;
            if (!m_tee)
                ++m_beforeTee;
            first = m_buffers == 1;
        }
        if (first && !lineOnFirstBuffer.isEmpty())
            commit(lineOnFirstBuffer);
    }
    void finish(std::chrono::milliseconds timeout) override
    {
        std::lock_guard lock(m_mutex);
        m_finishTimeouts.push_back(timeout);
    }
    void whenIdle() override
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_busy; });
    }

    void commit(const QString& text)
    {
        const QDateTime at = request.start;
        request.database->meetings().insertTranscriptSegment({std::nullopt, request.meetingID, at, at, request.name, text});
        m_onSegment(text);
    }
    void preview(const std::optional<QString>& text) { m_onPartial(text); }
    void setBusy(bool busy)
    {
        std::lock_guard lock(m_mutex);
        m_busy = busy;
        m_idle.notify_all();
    }
    int buffers() const
    {
        std::lock_guard lock(m_mutex);
        return m_buffers;
    }
    int loudBuffers() const
    {
        std::lock_guard lock(m_mutex);
        return m_loud;
    }
    int buffersBeforeTee() const
    {
        std::lock_guard lock(m_mutex);
        return m_beforeTee;
    }
    bool hasTee() const
    {
        std::lock_guard lock(m_mutex);
        return m_tee != nullptr;
    }
    std::vector<std::chrono::milliseconds> finishTimeouts() const
    {
        std::lock_guard lock(m_mutex);
        return m_finishTimeouts;
    }

    const MeetingRecorder::WhisperChannelRequest request;
    QString lineOnFirstBuffer; // set before audio flows

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::shared_ptr<MeetingAudioWriter> m_tee;
    SegmentCallback m_onSegment;
    PartialCallback m_onPartial;
    int m_buffers = 0;
    int m_loud = 0;
    int m_beforeTee = 0;
    bool m_busy = false;
    std::vector<std::chrono::milliseconds> m_finishTimeouts;
};

struct Ended {
    std::int64_t meetingID;
    bool ambient;
    qsizetype linesThen;
};

class MeetingRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        m_recognizer->setSupported({});
    }

    MeetingRecorder& recorder()
    {
        if (m_recorder)
            return *m_recorder;
        MeetingRecorder::Services services;
        services.database = [this] { return m_storageOpen ? m_db : nullptr; };
        services.settings = &m_settings;
        services.audio = m_audio;
        services.speechRecognizer = m_recognizer;
        services.speechModelInstalled = [this] { return m_modelInstalled; };
        services.makeWhisperChannel = [this](const MeetingRecorder::WhisperChannelRequest& request) {
            auto channel = std::make_shared<ScriptedChannel>(request);
            channel->lineOnFirstBuffer = m_lineOnFirstBuffer;
            m_channels.push_back(channel);
            return channel;
        };
        services.unloadWhisper = [this] { ++m_unloads; };
        services.setRecordingBusy = [this](bool busy) { m_busy = busy; };
        services.clock = &m_clock;
        if (m_manualBackground)
            services.background = [this](std::function<void()> job) { m_jobs.push_back(std::move(job)); };
        m_recorder = std::make_unique<MeetingRecorder>(std::move(services));
        m_recorder->setAudioStorage([this] { return MeetingRecorder::AudioStorage{m_paths, SegmentCipher(testing::randomKey())}; });
        m_recorder->setOnMeetingEnded([this](std::int64_t id, bool ambient) {
            m_ended.push_back({id, ambient, m_db->meetings().transcript(id).size()});
        });
        return *m_recorder;
    }

    // Waits for real work on other threads, never for the clock: the clock
    // moves only when the test moves it. With `advanceClock`, a deadline a
    // channel armed is passed at once.
    bool pumpUntil(const std::function<bool()>& done, bool advanceClock = false)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 10'000)
                return false;
            QCoreApplication::processEvents();
            if (advanceClock && m_clock.pendingTimerCount() > 0)
                m_clock.advance(MeetingRecorder::kFinishTimeout);
            QThread::msleep(1);
        }
        return true;
    }

    void run(const std::function<void(MeetingRecorder::Done)>& operation, bool advanceClock = false)
    {
        bool done = false;
        operation([&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }, advanceClock));
    }
    void start(bool ambient = false, const QString& language = QStringLiteral("en-US"))
    {
        run([&](auto done) { recorder().start(language, ambient, done); });
    }
    void stop(bool advanceClock = false)
    {
        run([&](auto done) { recorder().stop(done); }, advanceClock);
    }

    std::optional<MeetingRecord> meeting(std::int64_t id) { return m_db->meetings().meeting(id); }
    qsizetype meetingCount() { return m_db->meetings().meetings(100).size(); }
    QString diagnostics(std::int64_t id)
    {
        return m_settings.value(MeetingRecorder::kDiagnosticsKeyPrefix + QString::number(id)).toString();
    }

    QTemporaryDir m_dir;
    ManualClock m_clock;
    std::shared_ptr<Database> m_db;
    bool m_storageOpen = true;
    QSettings m_settings{m_dir.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat};
    StoragePaths m_paths{m_dir.path()};
    std::shared_ptr<AudioCaptureFake> m_audio = std::make_shared<AudioCaptureFake>();
    std::shared_ptr<SpeechRecognizerFake> m_recognizer = std::make_shared<SpeechRecognizerFake>();
    bool m_modelInstalled = true;
    QString m_lineOnFirstBuffer;
    std::vector<std::shared_ptr<ScriptedChannel>> m_channels;
    int m_unloads = 0;
    std::optional<bool> m_busy;
    std::vector<Ended> m_ended;
    bool m_manualBackground = false;
    std::deque<std::function<void()>> m_jobs;
    std::unique_ptr<MeetingRecorder> m_recorder;
};

TEST_F(MeetingRecorderTest, AMeetingRecordsBothSourcesAndItsStopClosesEverythingInOrder)
{
    m_settings.setValue(MeetingRecorder::kTemplateKey, QStringLiteral("standup"));
    const QDateTime startedAt = m_clock.now();
    start();

    ASSERT_EQ(recorder().status().kind, Kind::recording) << recorder().status().message.toStdString();
    const std::int64_t id = recorder().status().meetingID;
    EXPECT_EQ(recorder().status().since, startedAt);
    EXPECT_TRUE(recorder().usesWhisper());
    EXPECT_EQ(m_busy, true);
    const auto row = meeting(id);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->language, QStringLiteral("auto"));
    EXPECT_EQ(row->template_, QStringLiteral("standup"));
    EXPECT_EQ(row->startedAt, startedAt);
    EXPECT_FALSE(row->endedAt.has_value());

    ASSERT_EQ(m_channels.size(), 2u);
    ScriptedChannel& you = *m_channels[0];
    ScriptedChannel& others = *m_channels[1];
    EXPECT_EQ(you.request.name, QStringLiteral("you"));
    EXPECT_FALSE(you.request.diarize);
    EXPECT_EQ(others.request.name, QStringLiteral("others"));
    EXPECT_TRUE(others.request.diarize);
    EXPECT_EQ(you.request.start, startedAt);
    EXPECT_TRUE(you.hasTee() && others.hasTee());
    EXPECT_TRUE(QFile::exists(m_paths.meetingAudioFile(id)));

    ASSERT_TRUE(m_audio->feed(AudioSource::Microphone, second(0.2f)));
    ASSERT_TRUE(m_audio->feed(AudioSource::SystemAudio, second(0.2f)));
    ASSERT_TRUE(m_audio->feed(AudioSource::SystemAudio, second(0.2f)));
    EXPECT_EQ(you.buffers(), 1);
    EXPECT_EQ(others.buffers(), 2);

    you.commit(QStringLiteral("Hello from me."));
    others.preview(QStringLiteral("And from th"));
    ASSERT_TRUE(pumpUntil([&] { return recorder().segmentsStored() == 1 && recorder().partial().contains(QStringLiteral("others")); }));
    EXPECT_EQ(recorder().lastText(), QStringLiteral("Hello from me."));

    m_clock.advance(60s);
    others.setBusy(true); // a chunk still in the engine when the timeout passes
    stop();

    EXPECT_EQ(recorder().status().kind, Kind::idle);
    EXPECT_FALSE(recorder().stopping());
    EXPECT_EQ(m_busy, false);
    EXPECT_TRUE(recorder().partial().isEmpty());
    EXPECT_FALSE(m_audio->isRunning(AudioSource::Microphone) || m_audio->isRunning(AudioSource::SystemAudio));
    EXPECT_EQ(you.finishTimeouts(), std::vector{MeetingRecorder::kFinishTimeout});
    EXPECT_EQ(others.finishTimeouts(), std::vector{MeetingRecorder::kFinishTimeout});
    EXPECT_EQ(
        diagnostics(id),
        QStringLiteral("Microphone: 1 buffers\nComputer audio: 2 buffers\nWhisper, any language, speech allowed, microphone allowed"));
    EXPECT_EQ(meeting(id)->endedAt, startedAt.addSecs(60));
    EXPECT_EQ(m_unloads, 0) << "the model stays while a chunk is still with it";

    // Audio: never a plain file left; a sealed one is recorded with its size
    // and opens only for this meeting.
    EXPECT_FALSE(QFile::exists(m_paths.meetingAudioFile(id)));
    const auto audioPath = meeting(id)->audioPath;
    if (audioPath) {
        EXPECT_EQ(*audioPath, SegmentCipher::sealedPath(m_paths.meetingAudioFile(id)));
        EXPECT_EQ(meeting(id)->audioBytes, QFileInfo(*audioPath).size());
    } else {
        EXPECT_FALSE(meeting(id)->audioBytes.has_value());
        EXPECT_FALSE(QFile::exists(SegmentCipher::sealedPath(m_paths.meetingAudioFile(id))));
    }

    // The end callback waits for the late line.
    EXPECT_TRUE(m_ended.empty());
    others.commit(QStringLiteral("A line after the timeout."));
    others.setBusy(false);
    ASSERT_TRUE(pumpUntil([&] { return !m_ended.empty(); }));
    EXPECT_EQ(m_unloads, 1) << "the model goes once the late chunk is done";
    EXPECT_EQ(m_ended[0].meetingID, id);
    EXPECT_FALSE(m_ended[0].ambient);
    EXPECT_EQ(m_ended[0].linesThen, 2);
    ASSERT_TRUE(pumpUntil([&] { return recorder().segmentsStored() == 2; }));
}

TEST_F(MeetingRecorderTest, OverlappingStopsTearDownOnce)
{
    start();
    ASSERT_EQ(recorder().status().kind, Kind::recording);
    int done = 0;
    recorder().stop([&] { ++done; });
    recorder().stop([&] { ++done; });
    ASSERT_TRUE(pumpUntil([&] { return done == 2 && m_ended.size() == 1; }));
    for (const auto& channel : m_channels)
        EXPECT_EQ(channel->finishTimeouts().size(), 1u);
    EXPECT_EQ(m_unloads, 1);
}

TEST_F(MeetingRecorderTest, TheAmbientMemoryListensWithOneChannelKeepsNoFileAndNeverMarksTheSystemBusy)
{
    m_settings.setValue(MeetingRecorder::kTemplateKey, QStringLiteral("standup"));
    start(true);
    ASSERT_EQ(recorder().status().kind, Kind::recording);
    const std::int64_t id = recorder().status().meetingID;
    EXPECT_TRUE(recorder().ambient());
    EXPECT_EQ(m_busy, false);
    EXPECT_FALSE(meeting(id)->template_.has_value());
    ASSERT_EQ(m_channels.size(), 1u);
    EXPECT_EQ(m_channels[0]->request.name, QStringLiteral("others"));
    EXPECT_TRUE(m_channels[0]->request.diarize);
    EXPECT_FALSE(m_channels[0]->hasTee());
    EXPECT_TRUE(m_audio->isRunning(AudioSource::Microphone));
    EXPECT_FALSE(m_audio->isRunning(AudioSource::SystemAudio));
    ASSERT_TRUE(m_audio->feed(AudioSource::Microphone, second(0.2f)));
    EXPECT_EQ(m_channels[0]->buffers(), 1);
    EXPECT_FALSE(QFile::exists(m_paths.meetingAudioFile(id)));

    stop();
    ASSERT_TRUE(pumpUntil([&] { return !m_ended.empty(); }));
    EXPECT_TRUE(m_ended[0].ambient);
    EXPECT_FALSE(recorder().ambient());
    EXPECT_EQ(m_unloads, 0);
    EXPECT_EQ(diagnostics(id), QStringLiteral("Computer audio: 1 buffers\nWhisper, any language, speech allowed, microphone allowed"));
}

// The monitor hands on our own playback's last sound up to a buffer after it
// stopped: those buffers reach "others" as silence too, however short the
// playback was.
TEST_F(MeetingRecorderTest, OurOwnPlaybackAndTheBuffersTrailingItReachOthersAsSilence)
{
    start();
    ASSERT_EQ(recorder().status().kind, Kind::recording);
    ScriptedChannel& others = *m_channels.at(1);
    const auto feedLoud = [&](int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(m_audio->feed(AudioSource::SystemAudio, second(0.2f)));
    };

    ownPlayback::began();
    feedLoud(3);
    ownPlayback::ended();
    feedLoud(3);
    EXPECT_EQ(others.loudBuffers(), 1) << "silent while playing and for two buffers after";

    ownPlayback::began(); // began and ended between two buffers
    ownPlayback::ended();
    feedLoud(3);
    EXPECT_EQ(others.loudBuffers(), 2);
    EXPECT_EQ(others.buffers(), 9) << "the timeline goes on, in silence";
    stop();
}

TEST_F(MeetingRecorderTest, WithoutLeaveToKeepAudioNoFileIsWritten)
{
    recorder().setAudioAllowed(false);
    start();
    ASSERT_EQ(recorder().status().kind, Kind::recording);
    const std::int64_t id = recorder().status().meetingID;
    EXPECT_FALSE(QFile::exists(m_paths.meetingAudioFile(id)));
    EXPECT_FALSE(m_channels[0]->hasTee());
    stop();
    EXPECT_FALSE(meeting(id)->audioPath.has_value());
}

TEST_F(MeetingRecorderTest, AnAudioFolderThatCannotBeMadeStillRecordsTheMeeting)
{
    // A file where the folder should be.
    QFile blocker(m_paths.meetings());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start();
    ASSERT_EQ(recorder().status().kind, Kind::recording);
    const std::int64_t id = recorder().status().meetingID;
    EXPECT_FALSE(m_channels[0]->hasTee());
    stop();
    EXPECT_TRUE(meeting(id)->endedAt.has_value());
    EXPECT_FALSE(meeting(id)->audioPath.has_value());
}

TEST_F(MeetingRecorderTest, FailedStartsEndInASentenceAndLeaveNoRow)
{
    struct Case {
        const char* what;
        std::function<void()> setUp;
        QString sentence;
    };
    const Case cases[] = {
        {"no speech model and no recogniser for the language", [this] { m_modelInstalled = false; },
         QStringLiteral("Meeting transcription model, not downloaded yet · Settings → Models.")},
        {"both permissions refused without the speech model",
         [this] {
             m_modelInstalled = false;
             m_audio->setGranted(false, false);
         },
         AudioCapture::kNoInputDevice + QStringLiteral(" Meeting transcription model, not downloaded yet · Settings → Models.")},
        {"no input device without the speech model",
         [this] {
             m_modelInstalled = false;
             m_audio->setGranted(false, true);
         },
         AudioCapture::kNoInputDevice + QStringLiteral(" Meeting transcription model, not downloaded yet · Settings → Models.")},
        {"no input with the speech model", [this] { m_audio->setGranted(false, false); }, AudioCapture::kNoInputDevice},
        // A missing sound server is said as such, not as a permission.
        {"no sound server with the speech model",
         [this] {
             m_audio->setGranted(false, false);
             m_audio->setNoServer(QStringLiteral("The sound server is not running."));
         },
         QStringLiteral("No sound server is running, so Tavrik cannot hear a microphone. Start your desktop's sound server (PipeWire or "
                        "PulseAudio), or sign in to a session that runs one.")},
        {"storage not open", [this] { m_storageOpen = false; }, QStringLiteral("Storage is not open.")},
        {"the microphone does not start",
         [this] { m_audio->setFailure(AudioSource::Microphone, QStringLiteral("The sound server is not running.")); },
         QStringLiteral("The sound server is not running.")},
        {"the system audio does not start",
         [this] { m_audio->setFailure(AudioSource::SystemAudio, QStringLiteral("No audio output to record.")); },
         QStringLiteral("No audio output to record.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_recorder.reset();
        m_audio = std::make_shared<AudioCaptureFake>();
        m_modelInstalled = true;
        m_storageOpen = true;
        c.setUp();

        start();
        EXPECT_EQ(recorder().status(), MeetingRecorder::Status::failed(c.sentence)) << recorder().status().message.toStdString();
        EXPECT_EQ(meetingCount(), 0);
        EXPECT_FALSE(m_audio->isRunning(AudioSource::Microphone) || m_audio->isRunning(AudioSource::SystemAudio));
        EXPECT_EQ(m_busy, false);
        EXPECT_TRUE(m_ended.empty());
        EXPECT_TRUE(QDir(m_paths.meetings()).isEmpty()) << "no audio file is left";
    }
}

TEST_F(MeetingRecorderTest, APreRollStartsAWhisperMeetingWithWhatWasSaidBefore)
{
    const QDateTime holdingSince = m_clock.now();
    run([&](auto done) { recorder().startPreRoll(done); });
    ASSERT_TRUE(recorder().holdsPreRoll());
    EXPECT_EQ(recorder().preRollSince(), holdingSince);
    EXPECT_EQ(recorder().status().kind, Kind::idle);
    for (int i = 0; i < 120; ++i) {
        m_clock.advance(1s);
        ASSERT_TRUE(m_audio->feed(AudioSource::Microphone, second(0.2f)));
        ASSERT_TRUE(m_audio->feed(AudioSource::SystemAudio, second(0.1f)));
    }
    m_lineOnFirstBuffer = QStringLiteral("Said before record was pressed.");
    start();

    ASSERT_EQ(recorder().status().kind, Kind::recording);
    EXPECT_FALSE(recorder().holdsPreRoll());
    const std::int64_t id = recorder().status().meetingID;
    EXPECT_EQ(recorder().status().since, holdingSince);
    EXPECT_EQ(meeting(id)->startedAt, holdingSince);
    ASSERT_EQ(m_channels.size(), 2u);
    for (const auto& channel : m_channels) {
        EXPECT_EQ(channel->request.start, holdingSince);
        EXPECT_EQ(channel->buffers(), 120) << "one-second buffers of the held audio";
        EXPECT_EQ(channel->buffersBeforeTee(), 120) << "held audio never reaches the audio file";
    }
    const auto lines = m_db->meetings().transcript(id);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0].text, QStringLiteral("Said before record was pressed."));

    // The recording owns the inputs now.
    ASSERT_TRUE(m_audio->feed(AudioSource::Microphone, second(0.2f)));
    EXPECT_EQ(m_channels[0]->buffers(), 121);
    run([&](auto done) { recorder().stopPreRoll(done); });
    EXPECT_TRUE(m_audio->isRunning(AudioSource::Microphone));
    stop();
}

TEST_F(MeetingRecorderTest, AnAmbientStartWhileHoldingDropsTheHeldAudio)
{
    run([&](auto done) { recorder().startPreRoll(done); });
    for (int i = 0; i < 30; ++i) {
        m_clock.advance(1s);
        m_audio->feed(AudioSource::Microphone, second(0.2f));
    }
    start(true);
    ASSERT_EQ(recorder().status().kind, Kind::recording);
    EXPECT_EQ(recorder().status().since, m_clock.now());
    ASSERT_EQ(m_channels.size(), 1u);
    EXPECT_EQ(m_channels[0]->buffers(), 0);
    EXPECT_FALSE(recorder().holdsPreRoll());
    stop();
}

TEST_F(MeetingRecorderTest, NoPreRollWithoutTheSpeechModel)
{
    m_modelInstalled = false;
    run([&](auto done) { recorder().startPreRoll(done); });
    EXPECT_FALSE(recorder().holdsPreRoll());
    EXPECT_EQ(m_audio->startCount(), 0);
}

TEST_F(MeetingRecorderTest, AFailedStartKeepsARowThatAlreadyHasLinesAndEndsIt)
{
    run([&](auto done) { recorder().startPreRoll(done); });
    m_clock.advance(1s);
    m_audio->feed(AudioSource::Microphone, second(0.2f));
    m_lineOnFirstBuffer = QStringLiteral("Held and transcribed.");
    m_audio->setFailure(AudioSource::SystemAudio, QStringLiteral("No audio output to record."));
    m_clock.advance(5s);
    start();

    EXPECT_EQ(recorder().status(), MeetingRecorder::Status::failed(QStringLiteral("No audio output to record.")));
    const auto meetings = m_db->meetings().meetings(10);
    ASSERT_EQ(meetings.size(), 1);
    EXPECT_EQ(meetings[0].endedAt, m_clock.now());
    EXPECT_TRUE(m_ended.empty()) << "a start that failed is not a meeting that ended";
}

TEST_F(MeetingRecorderTest, AStopWhileTheRowIsWrittenLeavesNoRow)
{
    m_manualBackground = true;
    bool started = false;
    bool stopped = false;
    recorder().start(QStringLiteral("en-US"), false, [&] { started = true; });
    ASSERT_EQ(recorder().status().kind, Kind::starting);
    recorder().stop([&] { stopped = true; });
    ASSERT_TRUE(pumpUntil([&] {
        while (!m_jobs.empty()) {
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            job();
        }
        return started && stopped;
    }));
    EXPECT_EQ(recorder().status().kind, Kind::idle);
    EXPECT_EQ(meetingCount(), 0);
    EXPECT_TRUE(m_channels.empty());
    EXPECT_EQ(m_audio->startCount(), 0);
}

// The sound server may take a second to say whether there is a microphone:
// a refresh asks in the background and the flag changes on the main thread.
TEST_F(MeetingRecorderTest, ARefreshReadsTheMicrophoneInTheBackgroundAndPublishesItOnMain)
{
    m_manualBackground = true;
    recorder();
    int changes = 0;
    QObject::connect(m_recorder.get(), &MeetingRecorder::permissionsChanged, [&changes] { ++changes; });
    m_audio->setGranted(false, true);
    recorder().refreshPermissions();
    EXPECT_TRUE(recorder().microphoneGranted()) << "nothing read on the main thread";
    ASSERT_EQ(m_jobs.size(), 1u);

    std::thread worker(std::move(m_jobs.front()));
    m_jobs.clear();
    worker.join();
    EXPECT_TRUE(recorder().microphoneGranted()) << "published only on main";
    ASSERT_TRUE(pumpUntil([&] { return changes == 1; }));
    EXPECT_FALSE(recorder().microphoneGranted());

    recorder().refreshPermissions();
    ASSERT_EQ(m_jobs.size(), 1u);
    m_jobs.front()();
    m_jobs.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1) << "the same answer tells nobody";
}

TEST_F(MeetingRecorderTest, WithoutTheSpeechModelTheSystemRecogniserTranscribes)
{
    m_modelInstalled = false;
    m_recognizer->setSupported({QStringLiteral("en-US")});
    start();
    ASSERT_EQ(recorder().status().kind, Kind::recording);
    const std::int64_t id = recorder().status().meetingID;
    EXPECT_FALSE(recorder().usesWhisper());
    EXPECT_EQ(meeting(id)->language, QStringLiteral("en-US"));
    EXPECT_TRUE(m_channels.empty());
    ASSERT_EQ(m_recognizer->requestCount(), 2u) << "one request per channel, you first";

    ASSERT_TRUE(m_audio->feed(AudioSource::Microphone, second(0.2f)));
    m_recognizer->deliver(0, QStringLiteral("Hello from the microphone."), true);
    ASSERT_TRUE(pumpUntil([&] { return recorder().segmentsStored() == 1; }));
    // "others" never gets its final result: the stop gives up on it at the deadline.
    stop(true);

    EXPECT_EQ(diagnostics(id),
              QStringLiteral("Microphone: 1 buffers, 1 with sound, 1 lines\n"
                             "Computer audio: 0 buffers, 0 with sound, 0 lines\n"
                             "System speech, en-US, speech allowed, microphone allowed"));
    ASSERT_TRUE(pumpUntil([&] { return !m_ended.empty(); }));
    EXPECT_EQ(m_unloads, 1);
    const auto lines = m_db->meetings().transcript(id);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].speaker, QStringLiteral("you"));
}

TEST_F(MeetingRecorderTest, SealingBindsTheAudioFileToItsMeeting)
{
    ASSERT_TRUE(QDir().mkpath(m_paths.meetings()));
    const QString plain = m_paths.meetingAudioFile(41);
    MeetingAudioWriter writer(plain, m_clock);
    writer.append(second(0.3f), 0);
    {
        // Bytes beside whatever the writer encodes: sealing never reads them.
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("encoded audio stand-in");
    }
    const SegmentCipher cipher(testing::randomKey());
    const auto sealed = MeetingRecorder::sealAudio(writer, cipher, 41);

    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->first, m_paths.meetings() + QStringLiteral("/41.m4a.enc"));
    EXPECT_EQ(sealed->second, QFileInfo(sealed->first).size());
    EXPECT_FALSE(QFile::exists(plain));
    QFile file(sealed->first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_NO_THROW(cipher.open(bytes, -42));
    EXPECT_THROW(cipher.open(bytes, 41), SegmentCipher::Error);
    EXPECT_THROW(cipher.open(bytes, -41), SegmentCipher::Error);
}

TEST_F(MeetingRecorderTest, StartingWhileStartingOrRecordingChangesNothing)
{
    start(false, QStringLiteral("en-US"));
    ASSERT_EQ(recorder().status().kind, Kind::recording);
    const auto before = recorder().status();
    start(true, QStringLiteral("tr-TR"));
    EXPECT_EQ(recorder().status(), before);
    EXPECT_FALSE(recorder().ambient());
    EXPECT_EQ(recorder().language(), QStringLiteral("en-US"));
    stop();
}

} // namespace
} // namespace tavrik
