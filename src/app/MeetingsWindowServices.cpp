#include "app/MeetingsWindowServices.h"

#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/MeetingServices.h"
#include "app/WindowManager.h"
#include "database/Database.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"
#include "meetings/import/MeetingImporter.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "speech/translate/LiveTranslator.h"
#include "ui/meetings/MeetingsViewModel.h"

#include <QSettings>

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
                 : status.state == MeetingImporter::Status::State::failed  ? Kind::failed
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

    m_windows.setRootView(WindowManager::Kind::meetings, {QStringLiteral("Tavrik.Meetings"), QStringLiteral("MeetingsView"),
                                                          [self = QPointer<MeetingsWindowServices>(this)] {
                                                              if (!self)
                                                                  return QVariantMap();
                                                              return QVariantMap{{QStringLiteral("model"),
                                                                                  QVariant::fromValue<QObject*>(self->m_model.get())}};
                                                          }});
    // Every opening or bringing forward shows what the store holds now.
    // A meeting asked for is shown once that reload is in, so the reload
    // cannot take its place.
    connect(&m_windows, &WindowManager::opened, this, [this](WindowManager::Kind kind) {
        if (kind != WindowManager::Kind::meetings)
            return;
        const std::optional<std::int64_t> pending = std::exchange(m_pendingOpen, std::nullopt);
        const std::shared_ptr<Database> database = m_model->database();
        m_model->reload(database, [self = QPointer<MeetingsWindowServices>(this), pending, database] {
            if (self && pending)
                self->m_model->open(database, *pending);
        });
    });
}

MeetingsWindowServices::~MeetingsWindowServices()
{
    // The window holds the model; it goes first.
    m_windows.discard(WindowManager::Kind::meetings);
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
    m_windows.open(WindowManager::Kind::meetings);
    // No window here (no display): the model still shows the meeting.
    if (const std::optional<std::int64_t> pending = std::exchange(m_pendingOpen, std::nullopt))
        m_model->open(m_model->database(), *pending);
}

} // namespace tavrik
