// Meeting recording inside the running application state, against a private
// sound server and a fake notification daemon on a private bus: a call app
// holding the microphone is suggested, the notification's Record starts a
// recording of both inputs, spoken words reach the transcript, the
// diagnostics and the sealed audio file, and the ended meeting is summarised
// with a notice; Tavrik's own playback of that file, paused mid-sentence
// during a second meeting, is not recorded as the other side of the call.
// With the speech model installed, what was said while a call was only
// suspected begins the meeting.
//
// The clock is manual. The audio writer places buffers by the clock's
// reading, so while real sound plays the clock follows the wall clock.
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/MeetingServices.h"
#include "app/Notifier.h"
#include "app/PermissionManager.h"
#include "app/WindowManager.h"
#include "models/ResourceGovernor.h"
#include "capture/WindowContext.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "meetings/MeetingDetector.h"
#include "meetings/TranscriptionChannel.h"
#include "meetings/audio/MeetingAudioDecoder.h"
#include "meetings/audio/MeetingAudioWriter.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "models/ModelStore.h"
#include "platform/PrivateBus.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/audio/AudioCapturePulse.h"
#include "platform/audio/AudioPlaybackPulse.h"
#include "platform/audio/MicrophoneProbePulse.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/desktop/GlobalHotkeys.h"
#include "platform/desktop/ScreenCaptureAccess.h"
#include "platform/desktop/ScreenSourceFake.h"
#include "platform/desktop/WindowList.h"
#include "platform/files/FileManager.h"
#include "platform/notify/NotificationCenterDBus.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "platform/speech/SpeechRecognizer.h"
#include "support/FakeNotificationServer.h"
#include "support/PulseSession.h"
#include "support/XvfbSession.h"
#include "PickedModel.h"
#include "AppStateFixture.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <mutex>
#include <thread>

namespace tavrik {
namespace {

using test::FakeNotificationServer;
using test::PulseSession;
using test::pumpUntil; // waits for work on other threads; the clock stands still
using Kind = MeetingRecorder::Status::Kind;
using namespace std::chrono_literals;

// A recogniser that knows what will be said: request n, once its audio
// ended, finally recognises the n-th scripted sentence when it received
// buffers with sound, and nothing otherwise. Results come from a thread of
// its own, as a real recogniser's do.
class HearingRecognizer final : public SpeechRecognizer {
public:
    explicit HearingRecognizer(QStringList sentences)
        : m_sentences(std::move(sentences))
    {
    }
    ~HearingRecognizer() override
    {
        std::lock_guard lock(m_state->mutex);
        for (std::thread& delivery : m_state->deliveries)
            delivery.join();
    }

    bool supportsOnDevice(const QString&) const override { return true; }
    std::shared_ptr<Task> start(const QString&, Handler handler) override
    {
        std::lock_guard lock(m_state->mutex);
        const std::size_t index = m_state->requests.size();
        m_state->requests.push_back({});
        return std::make_shared<HearingTask>(m_state, index, m_sentences.value(static_cast<qsizetype>(index)), std::move(handler));
    }

    struct Heard {
        int buffers = 0;
        int loud = 0;
    };
    Heard heard(std::size_t request) const
    {
        std::lock_guard lock(m_state->mutex);
        return request < m_state->requests.size() ? m_state->requests[request] : Heard{};
    }
    std::size_t requestCount() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->requests.size();
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<Heard> requests;
        std::vector<std::thread> deliveries;
    };

    class HearingTask final : public Task {
    public:
        HearingTask(std::shared_ptr<State> state, std::size_t index, QString sentence, Handler handler)
            : m_state(std::move(state))
            , m_index(index)
            , m_sentence(std::move(sentence))
            , m_handler(std::move(handler))
        {
        }
        void append(const PcmBuffer& buffer) override
        {
            std::lock_guard lock(m_state->mutex);
            ++m_state->requests[m_index].buffers;
            if (hasSound(buffer))
                ++m_state->requests[m_index].loud;
        }
        void endAudio() override
        {
            std::lock_guard lock(m_state->mutex);
            const QString text = m_state->requests[m_index].loud > 0 ? m_sentence : QString();
            m_state->deliveries.emplace_back([handler = m_handler, text] { handler(Result{text, {}, true}, std::nullopt); });
        }

    private:
        std::shared_ptr<State> m_state;
        std::size_t m_index;
        QString m_sentence;
        Handler m_handler;
    };

    QStringList m_sentences;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The built-in engine's channel in the same manner: hands every buffer to
// the audio file first, counts those with sound, and when finished stores
// `sentence` as one line if it heard any.
class HearingChannel final : public TranscriptionChannel {
public:
    HearingChannel(MeetingRecorder::WhisperChannelRequest request, QString sentence)
        : request(std::move(request))
        , m_sentence(std::move(sentence))
    {
    }

    QString name() const override { return request.name; }
    void setTee(std::shared_ptr<MeetingAudioWriter> tee) override { m_tee = std::move(tee); }
    void setOnSegment(SegmentCallback callback) override { m_onSegment = std::move(callback); }
    SegmentCallback onSegment() const override { return m_onSegment; }
    QString diagnostics() const override
    {
        std::lock_guard lock(m_mutex);
        return sourceLabel() + QStringLiteral(": %1 buffers, %2 with sound").arg(m_buffers).arg(m_loud);
    }
    void append(const PcmBuffer& buffer) override
    {
        if (m_tee)
            m_tee->append(buffer, sourceIndex());
        const bool sound = hasSound(buffer);
        std::lock_guard lock(m_mutex);
        ++m_buffers;
        if (sound)
            ++m_loud;
    }
    void finish(std::chrono::milliseconds) override
    {
        if (loud() == 0)
            return;
        request.database->meetings().insertTranscriptSegment(
            {std::nullopt, request.meetingID, request.start, request.start, request.name, m_sentence});
        if (m_onSegment)
            m_onSegment(m_sentence);
    }
    int loud() const
    {
        std::lock_guard lock(m_mutex);
        return m_loud;
    }

    const MeetingRecorder::WhisperChannelRequest request;

private:
    const QString m_sentence;
    std::shared_ptr<MeetingAudioWriter> m_tee;
    SegmentCallback m_onSegment;
    mutable std::mutex m_mutex;
    int m_buffers = 0;
    int m_loud = 0;
};

// Loudness of a stretch of decoded mono audio, in 100 ms windows.
double loudestWindow(const std::vector<float>& samples, int rate, double from, double to)
{
    const auto window = static_cast<std::size_t>(rate / 10);
    const auto first = static_cast<std::size_t>(std::max(0.0, from) * rate);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, to) * rate));
    double loudest = 0;
    for (std::size_t begin = first; begin + window <= last; begin += window) {
        double sum = 0;
        for (std::size_t i = begin; i < begin + window; ++i)
            sum += double(samples[i]) * samples[i];
        loudest = std::max(loudest, std::sqrt(sum / double(window)));
    }
    return loudest;
}

// The "N with sound" count of one source's diagnostics line; -1 when absent.
int buffersWithSound(const QString& diagnostics, const QString& label)
{
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(label)
                                      + QStringLiteral(": (\\d+) buffers, (\\d+) with sound"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(diagnostics);
    return match.hasMatch() ? match.captured(2).toInt() : -1;
}

class MeetingsEndToEndTest : public test::AppStateFixture {
protected:
    static inline const QString kYouSaid = QStringLiteral("We agreed to ship the harbour report on Friday.");
    static inline const QString kOthersSaid = QStringLiteral("Ada writes the summary for the client.");

    void SetUp() override
    {
        m_pulse = PulseSession::start();
        if (!m_pulse->isRunning())
            GTEST_SKIP() << m_pulse->skipReason().toStdString();
        // Until a test installs the speech model, the system recogniser transcribes.
        m_catalogue = QList<ModelPackage>{speechPackage()};
        AppStateFixture::SetUp();
        if (!m_bus.start(m_folder.path()))
            GTEST_SKIP() << "dbus-daemon did not start (Debian package dbus)";
        m_serverBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("server")));
        ASSERT_TRUE(m_serverBus->isConnected());
        ASSERT_TRUE(m_server.registerOn(*m_serverBus));

        m_center = std::make_unique<NotificationCenterDBus>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client")));
        m_notifier = std::make_unique<Notifier>(*m_settings, *m_center);
        ASSERT_EQ(Notifier::shared(), m_notifier.get());
        m_notifier->registerCategories();

        m_playback = std::make_shared<AudioPlaybackPulse>();
        m_state = makeState();
        ASSERT_TRUE(m_state->prepareStorage());
        m_state->startPipeline();
        m_state->applySettings();
        // What the application delegate does with an answer to the call question.
        QObject::connect(m_notifier.get(), &Notifier::responded, m_notifier.get(), [this](const NotificationResponse& response) {
            if (response.category == Notifier::kMeetingCategory)
                m_state->meetings().answerSuggestion(response.action == Notifier::kMeetingRecordAction);
        });
    }

    void TearDown() override
    {
        m_state.reset();
        m_notifier.reset();
        m_center.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (m_serverBus)
            QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }

    static ModelPackage speechPackage()
    {
        return test::pickedModelPackage(QStringLiteral("test-speech"), ModelPackage::Kind::speech, QStringLiteral("speech.bin"));
    }

    void installSpeechModel()
    {
        ASSERT_TRUE(test::importPickedModel(*m_store, m_folder.filePath(QStringLiteral("picked.bin")), speechPackage()));
        ASSERT_TRUE(pumpUntil([&] { return m_store->installed(ModelPackage::Kind::speech).has_value(); }));
    }

    std::unique_ptr<AppState> makeState()
    {
        AppEnvironment environment = quietEnvironment(); // no model loaded: summaries are extractive
        environment.microphoneProbe = std::make_shared<MicrophoneProbePulse>();
        environment.audioCapture = std::make_shared<AudioCapturePulse>();
        environment.audioPlayback = m_playback;
        environment.speechRecognizer = m_recognizer;
        environment.makeWhisperChannel = [this](const MeetingRecorder::WhisperChannelRequest& request) {
            auto channel = std::make_shared<HearingChannel>(request, request.name == u"you" ? kYouSaid : kOthersSaid);
            std::lock_guard lock(m_whisperMutex);
            m_whisperChannels.push_back(channel);
            return channel;
        };
        environment.modelUnloaders.speech = [] {};
        return AppStateFixture::makeState(std::move(environment));
    }

    // Waits while real sound flows, the clock following the wall clock.
    bool followUntil(const std::function<bool()>& done, int boundMs = 30'000)
    {
        QElapsedTimer timer;
        timer.start();
        qint64 followed = 0;
        while (!done()) {
            if (timer.elapsed() > boundMs)
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(5);
            const qint64 elapsed = timer.elapsed();
            m_clock.advance(std::chrono::milliseconds(elapsed - followed));
            followed = elapsed;
        }
        return true;
    }

    // Speaks into a sink; the seconds since `origin` on the clock at which
    // the speaking began and ended.
    std::pair<double, double> speak(const char* sink, const QString& text, const QDateTime& origin)
    {
        const double began = double(origin.msecsTo(m_clock.now())) / 1000.0;
        auto spoken = std::async(std::launch::async, [this, sink, text] { return m_pulse->speak(QString::fromLatin1(sink), text); });
        EXPECT_TRUE(followUntil([&] { return spoken.wait_for(0s) == std::future_status::ready; }));
        EXPECT_TRUE(spoken.get()) << "espeak-ng played into " << sink;
        return {began, double(origin.msecsTo(m_clock.now())) / 1000.0};
    }

    // One detection step a second until `until` holds; the steps taken.
    int detectUntil(int bound, const std::function<bool()>& until)
    {
        MeetingServices& meetings = m_state->meetings();
        int steps = 0;
        while (steps < bound && !until()) {
            m_clock.advance(1s);
            ++steps;
            bool ticked = false;
            meetings.detectMeeting(true, [&] { ticked = true; });
            EXPECT_TRUE(pumpUntil([&] { return ticked; }));
        }
        return steps;
    }
    int detectUntilSuggested(int bound)
    {
        return detectUntil(bound, [this] { return m_state->meetings().detector().hasSuggestion(); });
    }

    void stopMeeting()
    {
        bool stopped = false;
        m_state->stopMeetingRecording([&] { stopped = true; });
        ASSERT_TRUE(followUntil([&] { return stopped; }));
    }

    QString diagnostics(std::int64_t meetingID) const
    {
        return m_settings->store().value(MeetingRecorder::kDiagnosticsKeyPrefix + QString::number(meetingID)).toString();
    }

    std::unique_ptr<PulseSession> m_pulse;
    PrivateBus m_bus;
    FakeNotificationServer m_server;
    std::unique_ptr<QDBusConnection> m_serverBus;
    std::shared_ptr<HearingRecognizer> m_recognizer = std::make_shared<HearingRecognizer>(QStringList{kYouSaid, kOthersSaid});
    std::shared_ptr<AudioPlaybackPulse> m_playback;
    std::mutex m_whisperMutex;
    std::vector<std::shared_ptr<HearingChannel>> m_whisperChannels;
    std::unique_ptr<NotificationCenterDBus> m_center;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<AppState> m_state;
};

TEST_F(MeetingsEndToEndTest, ACallIsRecordedFromTheNotificationToTheSealedAudioAndTheSummary)
{
    MeetingServices& meetings = m_state->meetings();
    MeetingRecorder& recorder = meetings.recorder();
    std::optional<std::int64_t> summarised;
    QObject::connect(&meetings, &MeetingServices::summaryStored, [&](std::int64_t id) { summarised = id; });

    // A call app takes the microphone; the question comes after 15 s of it.
    auto zoom = m_pulse->startMeetingApp(QStringLiteral("us.zoom.Zoom"));
    ASSERT_TRUE(zoom->waitForStarted());
    const int steps = detectUntilSuggested(30);
    ASSERT_TRUE(meetings.detector().hasSuggestion()) << "a call app holding the microphone is suggested";
    EXPECT_GE(steps, 15) << "not before the call has run for 15 s";
    ASSERT_TRUE(pumpUntil([&] { return m_center->serverID(QString(MeetingDetector::kNotificationIdentifier)) != 0; }));
    ASSERT_EQ(m_server.calls.size(), 1);
    EXPECT_TRUE(m_server.calls[0].actions.contains(QString(Notifier::kMeetingRecordAction)));
    EXPECT_TRUE(m_server.calls[0].actions.contains(QStringLiteral("Record")));

    // The user clicks Record on the notification.
    ASSERT_TRUE(m_serverBus->send(FakeNotificationServer::actionInvoked(
        m_center->serverID(QString(MeetingDetector::kNotificationIdentifier)), QString(Notifier::kMeetingRecordAction))));
    ASSERT_TRUE(pumpUntil([&] { return recorder.status().kind == Kind::recording; })) << recorder.status().message.toStdString();
    EXPECT_FALSE(meetings.detector().hasSuggestion());
    EXPECT_TRUE(m_state->isMeetingRecording());
    const std::int64_t id = recorder.status().meetingID;
    const QDateTime since = recorder.status().since;

    // Both inputs flow (silence) before anyone speaks.
    ASSERT_TRUE(followUntil([&] { return m_recognizer->heard(0).buffers >= 2 && m_recognizer->heard(1).buffers >= 2; }));
    EXPECT_EQ(m_recognizer->heard(0).loud + m_recognizer->heard(1).loud, 0);
    const auto [youBegan, youEnded] = speak(PulseSession::kMicrophoneSink, kYouSaid, since);
    const auto [othersBegan, othersEnded] = speak(PulseSession::kSpeakers, kOthersSaid, since);
    ASSERT_TRUE(followUntil([&] { return m_recognizer->heard(1).loud > 0; }));
    stopMeeting();
    EXPECT_FALSE(m_state->isMeetingRecording());
    EXPECT_EQ(m_recognizer->requestCount(), 2u) << "one request per source";

    // Each source heard its own speech and stored what was recognised.
    const QString lines = diagnostics(id);
    EXPECT_GT(buffersWithSound(lines, QStringLiteral("Microphone")), 0) << lines.toStdString();
    EXPECT_GT(buffersWithSound(lines, QStringLiteral("Computer audio")), 0) << lines.toStdString();
    Database& db = *m_state->database();
    QStringList said;
    for (const TranscriptSegment& line : db.meetings().transcript(id))
        said << line.speaker + QStringLiteral(": ") + line.text;
    said.sort();
    EXPECT_EQ(said, (QStringList{QStringLiteral("others: ") + kOthersSaid, QStringLiteral("you: ") + kYouSaid}));

    // The row is closed and points at the sealed file, bound to the meeting.
    const std::optional<MeetingRecord> row = db.meetings().meeting(id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->endedAt);
    ASSERT_TRUE(row->audioPath);
    EXPECT_EQ(QFileInfo(*row->audioPath).fileName(), QString::number(id) + QStringLiteral(".m4a.enc"));
    EXPECT_FALSE(QFile::exists(row->audioPath->chopped(4))) << "no plain copy is left";
    QFile sealed(*row->audioPath);
    ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
    const QByteArray bytes = sealed.readAll();
    EXPECT_EQ(row->audioBytes, bytes.size());
    const SegmentCipher& cipher = *m_state->segmentCipher();
    EXPECT_THROW(cipher.open(bytes, id), SegmentCipher::Error) << "the meeting's own id does not open its audio";
    QByteArray plain;
    ASSERT_NO_THROW(plain = cipher.open(bytes, SegmentCipher::meetingAudioID(id)));

    // The mixed audio is loud where speech played and quiet before.
    MeetingAudioDecoder decoder(plain, id);
    ASSERT_EQ(decoder.format().channels, 1);
    const int rate = decoder.format().sampleRate;
    std::vector<float> samples(static_cast<std::size_t>(decoder.frameCount()));
    samples.resize(decoder.read(samples.data(), samples.size()));
    EXPECT_GE(double(samples.size()) / rate, othersEnded - 1.0) << "the file covers the meeting";
    EXPECT_GT(loudestWindow(samples, rate, youBegan, youEnded + 0.3), 0.02) << "the microphone's speech";
    EXPECT_GT(loudestWindow(samples, rate, othersBegan, othersEnded + 0.3), 0.02) << "the other side's speech";
    if (youBegan > 0.4) {
        EXPECT_LT(loudestWindow(samples, rate, 0, youBegan - 0.2), 0.005) << "silence before anyone spoke";
    }

    // Summarised from its own sentences, with the notice.
    ASSERT_TRUE(pumpUntil([&] { return summarised.has_value(); }));
    EXPECT_EQ(*summarised, id);
    const std::optional<MeetingRecord> summarisedRow = db.meetings().meeting(id);
    ASSERT_TRUE(summarisedRow && summarisedRow->summary);
    EXPECT_FALSE(summarisedRow->summary->isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return m_server.calls.size() >= 2; }));
    EXPECT_EQ(m_server.calls.last().summary, QString(MeetingServices::kSummaryReadyTitle));
    EXPECT_EQ(m_server.calls.last().body, summarisedRow->title);

    // A second meeting while Tavrik plays the first one back: the system
    // audio input hears only silence, so the playback is nobody's words.
    bool started = false;
    meetings.toggleMeetingRecording([&] { started = true; });
    ASSERT_TRUE(pumpUntil([&] { return started; }));
    ASSERT_EQ(recorder.status().kind, Kind::recording) << recorder.status().message.toStdString();
    const std::int64_t second = recorder.status().meetingID;
    SealedMeetingAudioPlayer player(m_playback, m_clock, m_state->storagePaths()->meetings());
    player.load(id, *row->audioPath, cipher);
    ASSERT_TRUE(pumpUntil([&] { return !player.loading(); }));
    ASSERT_FALSE(player.error()) << player.error()->toStdString();
    // What the speakers really play, heard beside the recorder.
    QProcess speakers;
    speakers.start(QStringLiteral("parecord"),
                   {QStringLiteral("--raw"), QStringLiteral("--device=speakers.monitor"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--channels=1"), QStringLiteral("--rate=16000")});
    ASSERT_TRUE(speakers.waitForStarted());
    // Its stream runs before our sound starts; on a busy machine that takes a while.
    ASSERT_TRUE(followUntil([&] { return speakers.bytesAvailable() >= 3200; }));
    // Paused in the middle of a sentence: the input's buffer then in flight
    // still holds our sound.
    player.seek(othersBegan + 0.3);
    player.togglePlay();
    ASSERT_TRUE(player.isPlaying());
    QElapsedTimer playing;
    playing.start();
    ASSERT_TRUE(followUntil([&] { return playing.elapsed() > 900; }));
    player.togglePlay();
    ASSERT_FALSE(player.isPlaying());
    // Requests 2 and 3 are this meeting's "you" and "others".
    const int buffersAtPause = m_recognizer->heard(3).buffers;
    ASSERT_TRUE(followUntil([&] { return m_recognizer->heard(3).buffers >= buffersAtPause + 3; }));
    stopMeeting();
    speakers.terminate();
    ASSERT_TRUE(speakers.waitForFinished());
    const QByteArray played = speakers.readAllStandardOutput();
    std::vector<float> heard;
    for (qsizetype i = 0; i + 1 < played.size(); i += 2)
        heard.push_back(float(qint16(quint8(played[i]) | (quint8(played[i + 1]) << 8))) / 32768.0f);
    ASSERT_GT(loudestWindow(heard, 16'000, 0, double(heard.size()) / 16'000), 0.02) << "the playback was audible";
    const QString secondLines = diagnostics(second);
    EXPECT_EQ(buffersWithSound(secondLines, QStringLiteral("Computer audio")), 0) << secondLines.toStdString();
    EXPECT_EQ(buffersWithSound(secondLines, QStringLiteral("Microphone")), 0) << secondLines.toStdString();
    EXPECT_TRUE(db.meetings().transcript(second).isEmpty());
    test::stopProcess(zoom);
}

// With the speech model installed and keeping the start of calls on, the
// microphone is held from the moment a call is suspected: what was said
// before Record is in the meeting's transcript, and the meeting begins then.
TEST_F(MeetingsEndToEndTest, WhatWasSaidBeforeRecordBeginsTheMeeting)
{
    installSpeechModel();
    m_settings->setKeepMeetingStart(true);
    MeetingServices& meetings = m_state->meetings();
    MeetingRecorder& recorder = meetings.recorder();

    auto zoom = m_pulse->startMeetingApp(QStringLiteral("us.zoom.Zoom"));
    ASSERT_TRUE(zoom->waitForStarted());
    detectUntil(10, [&] { return recorder.holdsPreRoll(); });
    ASSERT_TRUE(recorder.holdsPreRoll()) << "a suspected call is held";
    ASSERT_FALSE(meetings.detector().hasSuggestion());
    const QDateTime heldSince = *recorder.preRollSince();
    const auto [youBegan, youEnded] = speak(PulseSession::kMicrophoneSink, kYouSaid, heldSince);
    ASSERT_LT(youBegan, youEnded);
    ASSERT_TRUE(followUntil([&, spokenAt = m_clock.now()] { return spokenAt.msecsTo(m_clock.now()) > 600; }))
        << "the input's last buffer of the speech is handed on";
    detectUntilSuggested(30);
    ASSERT_TRUE(meetings.detector().hasSuggestion());
    EXPECT_TRUE(recorder.holdsPreRoll());

    const QDateTime pressed = m_clock.now();
    meetings.answerSuggestion(true);
    ASSERT_TRUE(pumpUntil([&] { return recorder.status().kind == Kind::recording; })) << recorder.status().message.toStdString();
    EXPECT_TRUE(recorder.usesWhisper());
    EXPECT_FALSE(recorder.holdsPreRoll()) << "the meeting took the held audio over";
    const std::int64_t id = recorder.status().meetingID;
    // It begins with the held audio, taken as one stretch that ended at its
    // latest buffer. Here the manual clock jumped a second a step meanwhile,
    // and an idle null sink hands its silence on late, so only "seconds
    // before" is certain.
    EXPECT_GE(recorder.status().since.msecsTo(pressed), 1000);
    std::shared_ptr<HearingChannel> you;
    {
        std::lock_guard lock(m_whisperMutex);
        ASSERT_EQ(m_whisperChannels.size(), 2u);
        you = m_whisperChannels[0];
    }
    EXPECT_EQ(you->request.name, u"you");
    EXPECT_LT(you->request.start, pressed);
    EXPECT_GT(you->loud(), 0) << "nothing was said after Record";
    stopMeeting();

    const QList<TranscriptSegment> lines = m_state->database()->meetings().transcript(id);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].speaker, u"you");
    EXPECT_EQ(lines[0].text, kYouSaid);
    EXPECT_LT(lines[0].at, pressed);
    EXPECT_GT(buffersWithSound(diagnostics(id), QStringLiteral("Microphone")), 0) << diagnostics(id).toStdString();
    test::stopProcess(zoom);
}

} // namespace
} // namespace tavrik
