#include "app/MeetingsWindowServices.h"

#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/MeetingServices.h"
#include "app/WindowManager.h"
#include "connectors/MarkdownVault.h"
#include "connectors/RemindersExport.h"
#include "platform/calendar/TaskList.h"
#include "database/Database.h"
#include "sharing/ShareService.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"
#include "meetings/import/MeetingImporter.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "models/ModelStore.h"
#include "speech/translate/LiveTranslator.h"
#include "ui/meetings/MeetingsViewModel.h"
#include "ui/home/PdfExport.h"
#include "ui/meetings/audio/AudioModel.h"

#include <QSettings>
#include <QThreadPool>
#include <QTimeZone>

#include <utility>

namespace tavrik {

namespace {

MeetingsViewModel::RecorderState recorderState(const MeetingRecorder& recorder)
{
    using Kind = MeetingsViewModel::RecorderState::Kind;
    MeetingsViewModel::RecorderState state;
    const MeetingRecorder::Status& status = recorder.status();
    switch (status.kind) {
    case MeetingRecorder::Status::Kind::idle:
        state.kind = Kind::idle;
        break;
    case MeetingRecorder::Status::Kind::starting:
        state.kind = Kind::starting;
        break;
    case MeetingRecorder::Status::Kind::recording:
        state.kind = Kind::recording;
        state.meetingID = status.meetingID;
        state.since = status.since;
        break;
    case MeetingRecorder::Status::Kind::failed:
        state.kind = Kind::failed;
        state.message = status.message;
        break;
    }
    state.ambient = recorder.ambient();
    state.stopping = recorder.stopping();
    state.segmentsStored = int(recorder.segmentsStored());
    return state;
}

MeetingsViewModel::ImportState importState(const MeetingImporter::Status& status)
{
    using Kind = MeetingsViewModel::ImportState::Kind;
    MeetingsViewModel::ImportState state;
    state.kind = status.state == MeetingImporter::Status::State::importing ? Kind::importing
        : status.state == MeetingImporter::Status::State::failed           ? Kind::failed
                                                                           : Kind::idle;
    state.name = status.name;
    state.progress = status.progress;
    state.message = status.message;
    return state;
}

} // namespace

MeetingsWindowServices::MeetingsWindowServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_windows(parts.windows)
{
    AppEnvironment& environment = parts.environment;
    AppSettings& settings = parts.settings;
    MeetingServices& meetings = parts.meetings;
    MeetingRecorder& recorder = meetings.recorder();
    MeetingImporter& importer = MeetingImporter::shared();

    if (environment.audioPlayback)
        m_audio = std::make_shared<SealedMeetingAudioPlayer>(environment.audioPlayback, *environment.clock);

    MeetingsViewModel::Services services;
    services.database = parts.database;
    services.cipher = parts.cipher;
    services.meetingsFolder = [this] { return m_meetingsFolder; };
    services.clock = environment.clock;
    services.player = m_audio;
    services.model = environment.localModel;
    services.recognizer = environment.languageRecognizer;
    services.live = &meetings.liveTranslator();
    services.clipboard = environment.clipboardWriter;
    services.recorder = [&recorder] { return recorderState(recorder); };
    services.toggleMeetingRecording = [&meetings] { meetings.toggleMeetingRecording(); };
    services.stopMeetingRecording = [&meetings](std::function<void()> done) { meetings.stopMeetingRecording(std::move(done)); };
    services.importer = [&importer] { return importState(importer.status()); };
    services.chooseRecording = [&importer] { importer.chooseRecording(); };
    services.keepMeetingAudio = [&settings] { return settings.keepMeetingAudio(); };
    services.ambientAudio = [&settings] { return settings.ambientAudio(); };
    services.setAmbientAudio = [&settings](bool on) { settings.setAmbientAudio(on); };
    services.showInRewind = parts.showInRewind;
    services.screenPhase = parts.screenPhase;
    if (parts.toggleScreenRecording) {
        services.toggleScreenRecording = parts.toggleScreenRecording;
        services.recordScreenShortcut = [&settings] { return settings.shortcutText(AppSettings::Key::recordScreen); };
    }
    services.syncNotesFolder = parts.syncNotesFolder;
    if (parts.share) {
        services.createMeetingPage = [share = parts.share](const QString& title, const MeetingsViewModel::MeetingContent& content,
                                                           std::function<void(ShareResult<share::Created>)> done) {
            share->createMeetingPage(title, content, std::move(done));
        };
        services.sharePanel =
            LibraryShareModel::Services{parts.share, environment.urlOpener, environment.clipboardWriter, parts.openSharingSettings};
    }
    services.exportPDF = [clock = environment.clock](const MeetingRecord& meeting, const QList<TranscriptSegment>& lines,
                                                     const QHash<std::int64_t, QString>& translations, const QString& suggestedName,
                                                     const std::optional<QString>& destination) {
        exportMeetingPDF(meeting, lines, translations, suggestedName, destination, pdfSaveDialog(),
                         PdfContext{clock->now(), QLocale(), QTimeZone::systemTimeZone()});
    };
    services.markdownNote = [](const MeetingRecord& meeting, const QList<TranscriptSegment>& lines) {
        return markdownvault::meetingNote(meeting, lines);
    };
    if (const std::shared_ptr<TaskList> tasks = environment.taskList) {
        // The task list blocks; the state returns to the main thread itself.
        services.addToReminders = [tasks](const QStringList& items, const QString& notes,
                                          std::function<void(MeetingExportState::RemindersOutcome)> done) {
            QThreadPool::globalInstance()->start([tasks, items, notes, done = std::move(done)] {
                const RemindersOutcome outcome = addToReminders(*tasks, items, notes);
                done({outcome.added ? std::optional<int>(int(*outcome.added)) : std::nullopt, outcome.message});
            });
        };
    }
    services.diagnostics = [&settings](std::int64_t meetingID) -> std::optional<QString> {
        const QVariant stored = settings.store().value(MeetingRecorder::kDiagnosticsKeyPrefix + QString::number(meetingID));
        if (!stored.isValid())
            return std::nullopt;
        return stored.toString();
    };
    m_model = std::make_unique<MeetingsViewModel>(std::move(services));

    MeetingsViewModel* model = m_model.get();
    connect(&recorder, &MeetingRecorder::statusChanged, model, &MeetingsViewModel::refreshRecorder);
    connect(&recorder, &MeetingRecorder::ambientChanged, model, &MeetingsViewModel::refreshRecorder);
    connect(&recorder, &MeetingRecorder::stoppingChanged, model, &MeetingsViewModel::refreshRecorder);
    connect(&recorder, &MeetingRecorder::segmentsStoredChanged, model, &MeetingsViewModel::refreshRecorder);
    connect(&importer, &MeetingImporter::statusChanged, model, &MeetingsViewModel::refreshImporter);
    connect(&settings, &AppSettings::changed, model, [model](AppSettings::Key key) {
        if (key == AppSettings::Key::keepMeetingAudio || key == AppSettings::Key::ambientAudio)
            model->refreshSettings();
    });
    // A finished meeting's summary, or an imported recording's, shows at once.
    connect(&meetings, &MeetingServices::summaryStored, model, [model] { model->reload(); });

    AudioModel::Services audio;
    audio.database = parts.database;
    audio.clock = environment.clock;
    audio.audioMemory = [&settings] { return settings.ambientAudio(); };
    audio.setAudioMemory = [&settings](bool on) { settings.setAmbientAudio(on); };
    audio.audioMemoryProblem = [&meetings] { return meetings.audioMemoryProblem(); };
    audio.speechModelInstalled = [store = environment.modelStore] {
        return store && store->installed(ModelPackage::Kind::speech).has_value();
    };
    audio.defaultMeetingLanguage = [] { return AppSettings::defaultMeetingLanguage(); };
    audio.openMeeting = [self = QPointer<MeetingsWindowServices>(this)](std::int64_t meetingID) {
        if (self)
            self->open(meetingID);
    };
    m_audioModel = std::make_unique<AudioModel>(std::move(audio));
    AudioModel* audioModel = m_audioModel.get();
    connect(&settings, &AppSettings::changed, audioModel, [audioModel](AppSettings::Key key) {
        if (key == AppSettings::Key::ambientAudio)
            audioModel->audioMemoryDidChange();
    });
    const auto recording = [audioModel, &recorder] {
        audioModel->setMeetingRecording(recorder.status().kind == MeetingRecorder::Status::Kind::recording && !recorder.ambient());
    };
    // What audio memory needs: the microphone and the transcription model.
    connect(&recorder, &MeetingRecorder::permissionsChanged, audioModel, &AudioModel::audioMemoryDidChange);
    if (ModelStore* store = environment.modelStore)
        connect(store, &ModelStore::statusesChanged, audioModel, &AudioModel::audioMemoryDidChange);
    connect(&recorder, &MeetingRecorder::statusChanged, audioModel, recording);
    connect(&recorder, &MeetingRecorder::ambientChanged, audioModel, recording);
    recording();
}

MeetingsWindowServices::~MeetingsWindowServices() = default;

void MeetingsWindowServices::reload()
{
    // A meeting asked for is shown once the reload is in, so the reload
    // cannot take its place.
    const std::optional<std::int64_t> pending = std::exchange(m_pendingOpen, std::nullopt);
    const std::shared_ptr<Database> database = m_model->database();
    m_model->reload(database, [self = QPointer<MeetingsWindowServices>(this), pending, database] {
        if (self && pending)
            self->m_model->open(database, *pending);
    });
}

void MeetingsWindowServices::setMeetingsFolder(const QString& folder)
{
    m_meetingsFolder = folder;
    if (m_audio)
        m_audio->setMeetingsFolder(folder);
}

void MeetingsWindowServices::open(std::int64_t meetingID)
{
    m_pendingOpen = meetingID;
    // Showing the section reloads the model, which then shows the meeting.
    m_windows.showHome(HomeSection::meetings);
    // Already on the section: no reload came.
    if (m_pendingOpen)
        reload();
}

} // namespace tavrik
