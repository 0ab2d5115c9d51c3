#include "app/MeetingServices.h"

#include "app/AppEnvironment.h"
#include "app/EmbeddingServices.h"
#include "app/Notifier.h"
#include "capture/ActivityMonitor.h"
#include "capture/WindowContext.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/SerialQueue.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "insights/MeetingSummary.h"
#include "meetings/MeetingDetector.h"
#include "meetings/MeetingTemplate.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "models/EmbeddingIndexer.h"
#include "platform/audio/MicrophoneProbe.h"
#include "platform/identity/AppIdentity.h"
#include "platform/speech/SpeechRecognizer.h"
#include "speech/WhisperChannel.h"
#include "speech/WhisperHelpers.h"
#include "speech/translate/LiveTranslator.h"
#include "speech/speakers/VoiceSeparation.h"

#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QThread>

#include <exception>

namespace tavrik {

namespace {

using Kind = MeetingRecorder::Status::Kind;

bool busy(const MeetingRecorder& recorder)
{
    const Kind kind = recorder.status().kind;
    return kind == Kind::recording || kind == Kind::starting;
}

void finished(const MeetingServices::Done& done)
{
    if (done)
        done();
}

} // namespace

MeetingServices::MeetingServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_environment(parts.environment)
    , m_settings(parts.settings)
    , m_monitor(parts.monitor)
    , m_embeddings(parts.embeddings)
    , m_database(std::move(parts.database))
    , m_probeQueue(std::make_unique<SerialQueue>(QStringLiteral(TAVRIK_BUNDLE_ID ".meetingprobe")))
    , m_identity(std::make_unique<AppIdentity>())
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_detector = std::make_unique<MeetingDetector>([](const QString& title, const QString& body, const QString& identifier,
                                                      const std::optional<QString>& category, const QMap<QString, QString>& userInfo) {
        Notifier::postShared(title, body, identifier, category, userInfo);
    });

    MeetingRecorder::Services services;
    services.database = m_database;
    services.settings = &m_settings.store();
    services.audio = m_environment.audioCapture;
    services.speechRecognizer = m_environment.speechRecognizer;
    services.speechModelInstalled = [store = m_environment.modelStore] {
        return store && store->installed(ModelPackage::Kind::speech).has_value();
    };
    services.makeWhisperChannel = m_environment.makeWhisperChannel;
    services.makeSpeakerSeparation = makeSpeakerSeparation();
    services.unloadWhisper = m_environment.modelUnloaders.speech;
    services.setRecordingBusy = [governor = m_environment.resourceGovernor](bool on) {
        if (governor)
            governor->setBusy(on, ResourceGovernor::Busy::recording);
    };
    services.clock = m_environment.clock;
    m_recorder = std::make_unique<MeetingRecorder>(std::move(services));
    m_recorder->setAudioStorage(
        [paths = std::move(parts.paths), cipher = std::move(parts.cipher)]() -> std::optional<MeetingRecorder::AudioStorage> {
            std::optional<StoragePaths> where = paths();
            std::optional<SegmentCipher> key = cipher();
            if (!where || !key)
                return std::nullopt;
            return MeetingRecorder::AudioStorage{*where, *key};
        });
    m_recorder->setOnMeetingEnded([self = QPointer<MeetingServices>(this)](std::int64_t meetingID, bool ambient) {
        if (self)
            self->meetingEnded(meetingID, ambient, false);
    });

    LiveTranslator::Services live;
    live.database = m_database;
    live.recognizer = m_environment.languageRecognizer;
    live.situation = [this] {
        LiveTranslator::Situation situation;
        const MeetingRecorder::Status& status = m_recorder->status();
        if (status.kind == Kind::recording)
            situation.recording = status.meetingID;
        situation.ambient = m_recorder->ambient();
        situation.starting = status.kind == Kind::starting;
        situation.stopping = m_recorder->stopping();
        if (const std::optional<MeetingDetection::Suggestion>& suggestion = m_detector->suggestion())
            situation.suggestionSince = suggestion->since;
        situation.meetingRecording = isMeetingRecording();
        return situation;
    };
    live.settings = &m_settings.store();
    // The whisper channels' previews and spoken language follow the panel.
    live.setLivePreview = [](bool on) { setWhisperLivePreview(on); };
    live.setSpokenLanguage = [](const std::optional<QString>& language) { whisperSpokenLanguage().setValue(language); };
    live.model = m_environment.localModel;
    live.clock = m_environment.clock;
    m_live = std::make_unique<LiveTranslator>(std::move(live));
    for (const auto signal : {&MeetingRecorder::statusChanged, &MeetingRecorder::stoppingChanged, &MeetingRecorder::ambientChanged})
        connect(m_recorder.get(), signal, this, &MeetingServices::syncPanel);
    connect(m_detector.get(), &MeetingDetector::stateChanged, this, &MeetingServices::syncPanel);
    connect(m_recorder.get(), &MeetingRecorder::statusChanged, this, &MeetingServices::statusDidChange);
    connect(m_recorder.get(), &MeetingRecorder::permissionsChanged, this, &MeetingServices::dropStaleFailure);
}

MeetingServices::~MeetingServices()
{
    // The recorder goes first; the panel must not read it while it does.
    disconnect(m_recorder.get(), nullptr, this, nullptr);
    m_probeQueue->stop();
}

void MeetingServices::syncPanel()
{
    m_live->syncPanel();
}

void MeetingServices::nudgePanel()
{
    m_panelNudge = m_environment.clock->schedule(std::chrono::milliseconds(50), [this] { syncPanel(); });
}

bool MeetingServices::observes(AppSettings::Key key) const
{
    return key == AppSettings::Key::meetingDetection || key == AppSettings::Key::keepMeetingAudio;
}

void MeetingServices::applySettings(const AppSettings& settings)
{
    m_detector->setEnabled(settings.meetingDetection());
    m_recorder->setAudioAllowed(settings.keepMeetingAudio());
}

bool MeetingServices::isMeetingRecording() const
{
    return busy(*m_recorder) && !m_recorder->ambient();
}

// ---- The once-a-second steps -------------------------------------------------

void MeetingServices::tick(bool accessibilityTrusted)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // The steps that need no other process run here, the pre-roll before the
    // ambient rule so the two never open the microphone at once.
    dropStaleFailure();
    if (!m_ticking) {
        m_ticking = true;
        updatePreRoll(m_environment.clock->now(), [self = QPointer<MeetingServices>(this)] {
            if (!self)
                return;
            self->updateAmbientAudio(self->m_environment.clock->now(), [self] {
                if (self)
                    self->m_ticking = false;
            });
        });
    }
    // Detection asks the sound server: one question at a time, and its
    // answer wakes this thread only when it can change something.
    if (m_probeQueue->pendingCount() == 0)
        detect(accessibilityTrusted, true, [self = QPointer<MeetingServices>(this)] {
            if (self)
                self->updatePreRoll(self->m_environment.clock->now());
        });
}

void MeetingServices::detectMeeting(bool accessibilityTrusted, Done done)
{
    detect(accessibilityTrusted, false, [self = QPointer<MeetingServices>(this), done = std::move(done)] {
        if (self)
            self->updatePreRoll(self->m_environment.clock->now(), done);
        else
            finished(done);
    });
}

void MeetingServices::detect(bool accessibilityTrusted, bool onlyChanges, Done done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool wanted = m_settings.meetingDetection();
    m_detector->setEnabled(wanted);
    if (!wanted) {
        finished(done);
        return;
    }

    MeetingDetection::Signals snapshot;
    snapshot.recording = isMeetingRecording();
    snapshot.bundleID = m_monitor.frontmostBundleID();
    if (snapshot.bundleID)
        snapshot.appName = m_identity->appName(*snapshot.bundleID);
    if (snapshot.recording) {
        detected(std::move(snapshot), std::move(done));
        return;
    }
    // With no call under way and none heard, a quiet answer changes nothing.
    const MeetingDetection::State& state = m_detector->state();
    const bool skipQuiet = onlyChanges && !state.candidateSince && !state.suggestion;

    // The sound server and the front window are other processes: asked off
    // the main thread, one tick at a time.
    const bool browserInFront = snapshot.bundleID && AppIdentity::browsers().contains(*snapshot.bundleID);
    m_probeQueue->async([self = QPointer<MeetingServices>(this), probe = m_environment.microphoneProbe,
                         context = m_environment.contextProvider, browserInFront, accessibilityTrusted, snapshot, skipQuiet,
                         done = std::move(done)]() mutable {
        if (probe) {
            // One question to the sound server a tick, not one per answer.
            const MicrophoneProbe::Reading reading = probe->read();
            snapshot.micUsers = MeetingDetection::microphoneProcesses(reading);
            snapshot.microphoneInUse = MeetingDetection::microphoneInUse(reading);
        }
        if (snapshot.microphoneInUse && browserInFront && context) {
            if (const std::optional<WindowContext> front = context->frontmostContext(accessibilityTrusted)) {
                snapshot.url = front->url;
                snapshot.title = front->windowTitle;
            }
        }
        if (skipQuiet && !MeetingDetection::meetingAppName(snapshot))
            return;
        runOnMain(self, [self, snapshot = std::move(snapshot), done = std::move(done)]() mutable {
            // Names of the apps that hold the microphone, for the question.
            if (snapshot.micUsers) {
                for (const QString& id : *snapshot.micUsers) {
                    const QString name = self->m_identity->appName(id);
                    if (!name.isEmpty() && name != id)
                        snapshot.micUserNames.insert(id, name);
                }
            }
            self->detected(std::move(snapshot), std::move(done));
        });
    });
}

void MeetingServices::detected(MeetingDetection::Signals snapshot, Done done)
{
    m_detector->update(snapshot, m_environment.clock->now());
    finished(done);
}

void MeetingServices::updatePreRoll(const QDateTime& now, Done done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_preRollBusy) {
        finished(done);
        return;
    }
    const MeetingDetection::State& state = m_detector->state();
    bool quiet = true;
    if (state.suggestion)
        quiet = false;
    else if (state.candidateSince)
        quiet = state.lastPromptAt && state.lastPromptAt->secsTo(now) < kQuietAfterPromptSeconds;
    const std::optional<QDateTime>& snoozedUntil = m_monitor.inputs().snoozedUntil;
    const bool hold = m_settings.keepMeetingStart() && m_settings.meetingDetection() && !quiet && !busy(*m_recorder)
        && (!snoozedUntil || *snoozedUntil <= now);

    const auto release = [self = QPointer<MeetingServices>(this), done] {
        if (self)
            self->m_preRollBusy = false;
        finished(done);
    };
    if (m_recorder->holdsPreRoll() && !hold) {
        m_preRollBusy = true;
        m_recorder->stopPreRoll(release);
    } else if (!m_recorder->holdsPreRoll() && hold) {
        m_preRollBusy = true;
        m_recorder->startPreRoll(release);
    } else {
        finished(done);
    }
}

void MeetingServices::updateAmbientAudio(const QDateTime& now, Done done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_ambientBusy) {
        finished(done);
        return;
    }
    const bool wanted = ambientWanted(now);
    const MeetingRecorder::Status status = m_recorder->status();
    const QString language = AppSettings::defaultMeetingLanguage();
    const auto release = [self = QPointer<MeetingServices>(this), done] {
        if (self)
            self->m_ambientBusy = false;
        finished(done);
    };

    switch (status.kind) {
    case Kind::starting:
        break;
    case Kind::recording:
        if (!m_recorder->ambient())
            break; // a recorded meeting always goes first
        if (wanted && status.since.secsTo(now) < kAmbientRotationSeconds)
            break;
        m_ambientBusy = true;
        m_recorder->stop([self = QPointer<MeetingServices>(this), wanted, language, release] {
            if (self && wanted)
                self->m_recorder->start(language, true, release);
            else
                release();
        });
        return;
    case Kind::idle:
    case Kind::failed:
        // Without anything to transcribe with, a start would fail (and make
        // and drop a meeting row) every second.
        if (wanted && m_recorder->microphoneGranted() && m_recorder->speechGranted() && canTranscribe(language)) {
            m_ambientBusy = true;
            m_recorder->start(language, true, release);
            return;
        }
        break;
    }
    finished(done);
}

QString MeetingServices::audioMemoryProblem() const
{
    if (!m_recorder->microphoneGranted())
        return QStringLiteral("Audio memory needs a microphone. ") + m_recorder->microphoneProblem();
    if (!m_recorder->speechGranted() || !canTranscribe(AppSettings::defaultMeetingLanguage()))
        return QStringLiteral("Audio memory needs the Meeting transcription model: download it in Settings \u2192 Meetings.");
    return {};
}

MeetingServices::StartNeeds MeetingServices::startNeeds() const
{
    return {m_recorder->microphoneGranted(), canTranscribe(AppSettings::defaultMeetingLanguage()), m_database && m_database()};
}

bool MeetingServices::ambientWanted(const QDateTime& now) const
{
    const std::optional<QDateTime>& snoozedUntil = m_monitor.inputs().snoozedUntil;
    return m_settings.ambientAudio() && m_monitor.intent().isRunning() && (!snoozedUntil || *snoozedUntil <= now);
}

void MeetingServices::statusDidChange()
{
    if (m_recorder->status().kind != Kind::failed)
        return;
    const StartNeeds needs = startNeeds();
    m_failedNeeds = needs.all() ? std::nullopt : std::optional(needs);
}

void MeetingServices::dropStaleFailure()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_recorder->status().kind != Kind::failed)
        return;
    const StartNeeds now = startNeeds();
    const bool met = m_failedNeeds
        && ((!m_failedNeeds->microphone && now.microphone) || (!m_failedNeeds->transcriber && now.transcriber)
            || (!m_failedNeeds->store && now.store));
    if (met || (m_recorder->ambient() && !ambientWanted(m_environment.clock->now())))
        m_recorder->dismissFailure();
}

bool MeetingServices::canTranscribe(const QString& language) const
{
    if (m_environment.makeWhisperChannel && m_environment.modelStore
        && m_environment.modelStore->installed(ModelPackage::Kind::speech).has_value())
        return true;
    return m_environment.speechRecognizer && m_environment.speechRecognizer->supportsOnDevice(language);
}

// ---- The user's start and stop ---------------------------------------------

void MeetingServices::toggleMeetingRecording(Done done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto start = [self = QPointer<MeetingServices>(this), done] {
        if (!self)
            return;
        self->nudgePanel();
        self->m_recorder->start(AppSettings::defaultMeetingLanguage(), false, [self, done] {
            if (self) {
                self->m_panelNudge.cancel();
                self->syncPanel();
                if (self->m_recorder->status().kind == Kind::recording && !self->m_recorder->ambient()) {
                    qCInfo(lcApp, "Meeting %lld is recording", static_cast<long long>(self->m_recorder->status().meetingID));
                    self->m_live->begin(self->m_recorder->status().meetingID);
                }
            }
            finished(done);
        });
    };
    if (busy(*m_recorder) && m_recorder->ambient())
        m_recorder->stop(start);
    else
        start();
}

void MeetingServices::stopMeetingRecording(Done done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    nudgePanel();
    m_recorder->stop([self = QPointer<MeetingServices>(this), done = std::move(done)] {
        if (self) {
            self->m_panelNudge.cancel();
            self->syncPanel();
        }
        finished(done);
    });
}

void MeetingServices::stopRecordingForQuit()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const MeetingRecorder::Status::Kind kind = m_recorder->status().kind;
    if (kind != MeetingRecorder::Status::Kind::recording && kind != MeetingRecorder::Status::Kind::starting && !m_recorder->holdsPreRoll())
        return;
    // The recording's channels finish within their own limit; its lines and
    // its sealed audio must be stored before the process goes.
    QEventLoop loop;
    bool stopped = false;
    m_recorder->stopPreRoll();
    stopMeetingRecording([&] {
        stopped = true;
        loop.quit();
    });
    if (!stopped)
        loop.exec();
}

void MeetingServices::answerSuggestion(bool record)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_detector->clearSuggestion(m_environment.clock->now());
    syncPanel();
    if (record)
        toggleMeetingRecording();
}

// ---- After a recording -----------------------------------------------------

QString MeetingServices::ambientTitle(const QDateTime& start, const QDateTime& end, const QLocale& locale)
{
    return QString(MeetingRecord::kAmbientTitlePrefix) + QStringLiteral(" \u00B7 ")
        + locale.toString(start.toLocalTime().time(), QLocale::ShortFormat) + QStringLiteral("\u2013")
        + locale.toString(end.toLocalTime().time(), QLocale::ShortFormat);
}

void MeetingServices::meetingEnded(std::int64_t meetingID, bool ambient, bool keepTitle)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // An import ending must not end the meeting the panel follows.
    if (!ambient && m_live->meetingID() == meetingID)
        m_live->end();
    const std::shared_ptr<Database> database = m_database();
    if (!database)
        return;
    // Transcript lines are searchable by meaning once they have vectors.
    if (EmbeddingIndexer* indexer = m_embeddings.indexer()) {
        indexer->requestBackfill();
        indexer->kick();
    }
    if (ambient) {
        runInBackground({}, [database, meetingID, now = m_environment.clock->now()] {
            try {
                if (database->meetings().deleteMeetingIfEmpty(meetingID))
                    return; // nothing was heard
            } catch (const std::exception&) {
                // Counts as not deleted.
            }
            try {
                const std::optional<MeetingRecord> meeting = database->meetings().meeting(meetingID);
                if (!meeting)
                    return;
                database->meetings().renameMeeting(meetingID, ambientTitle(meeting->startedAt, meeting->endedAt.value_or(now), QLocale()));
            } catch (const std::exception& error) {
                qCWarning(lcApp, "Could not title the ambient recording: %s", error.what());
            }
        });
        return;
    }
    if (m_settings.summarizeMeetings())
        closeOutMeeting(database, meetingID, keepTitle);
    else
        emit summaryStepDone(meetingID);
}

void MeetingServices::closeOutMeeting(const std::shared_ptr<Database>& database, std::int64_t meetingID, bool keepTitle)
{
    LocalModel* model = m_environment.localModel;
    if (!model) {
        emit summaryStepDone(meetingID);
        return;
    }
    runInBackground({}, [self = QPointer<MeetingServices>(this), database, meetingID, keepTitle, model] {
        const auto skipped = [&self, meetingID] { runOnMain(self, [self, meetingID] { emit self->summaryStepDone(meetingID); }); };
        std::optional<MeetingRecord> meeting;
        QList<TranscriptSegment> lines;
        try {
            meeting = database->meetings().meeting(meetingID);
            lines = database->meetings().transcript(meetingID);
        } catch (const std::exception&) {
            skipped();
            return;
        }
        if (!meeting || lines.isEmpty()) {
            skipped(); // nothing said: no summary, no notice
            return;
        }
        const MeetingTemplate kind = meetingTemplateFromRaw(meeting->template_);
        const MeetingSummary summary = Summarizer::summarize(*model, lines, meeting->language, meeting->userNotes, kind);
        const QString title = keepTitle ? meeting->title : summary.title;
        try {
            database->meetings().saveMeetingSummary(meetingID, title, summary.summary, summary.decisions.join(u'\n'),
                                                    summary.actionItems.join(u'\n'), summary.requests.join(u'\n'));
        } catch (const std::exception& error) {
            qCWarning(lcApp, "Could not store the meeting summary: %s", error.what());
        }
        runOnMain(self, [self, meetingID, title] {
            Notifier::postShared(QString(kSummaryReadyTitle), title, QStringLiteral("meeting-summary-%1").arg(meetingID));
            emit self->summaryStored(meetingID);
            emit self->summaryStepDone(meetingID);
        });
    });
}

} // namespace tavrik
