#include "ui/meetings/MeetingRecorderState.h"

#include "common/MainThread.h"
#include "speech/translate/LiveTranslator.h"

namespace tavrik {

MeetingRecorderState::MeetingRecorderState(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_live(m_hooks.live)
{
    if (m_live) {
        connect(m_live, &LiveTranslator::languageChanged, this, &MeetingRecorderState::liveChanged);
        connect(m_live, &LiveTranslator::showsPanelChanged, this, &MeetingRecorderState::liveChanged);
    }
    refreshRecorder();
    refreshImporter();
    refreshSettings();
    refreshScreen();
}

void MeetingRecorderState::refreshRecorder()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const Recorder state = m_hooks.recorder ? m_hooks.recorder() : Recorder{};
    if (state == m_recorder)
        return;
    m_recorder = state;
    emit recorderChanged();
}

void MeetingRecorderState::refreshImporter()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const Import state = m_hooks.importer ? m_hooks.importer() : Import{};
    if (state == m_import)
        return;
    m_import = state;
    emit importerChanged();
}

void MeetingRecorderState::refreshSettings()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool keep = m_hooks.keepMeetingAudio && m_hooks.keepMeetingAudio();
    const bool ambient = m_hooks.ambientAudio && m_hooks.ambientAudio();
    if (keep == m_keepMeetingAudio && ambient == m_ambientAudio)
        return;
    m_keepMeetingAudio = keep;
    m_ambientAudio = ambient;
    emit settingsChanged();
}

void MeetingRecorderState::refreshScreen()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString phase = m_hooks.screenPhase ? m_hooks.screenPhase() : QStringLiteral("idle");
    const QString shortcut = m_hooks.recordScreenShortcut ? m_hooks.recordScreenShortcut() : QString();
    if (phase == m_screenPhase && shortcut == m_recordScreenShortcut)
        return;
    m_screenPhase = phase;
    m_recordScreenShortcut = shortcut;
    emit screenChanged();
}

MeetingRecorderState::RecorderStatus MeetingRecorderState::recorderStatus() const
{
    switch (m_recorder.kind) {
    case Recorder::Kind::idle:
        return RecorderIdle;
    case Recorder::Kind::starting:
        return RecorderStarting;
    case Recorder::Kind::recording:
        return RecorderRecording;
    case Recorder::Kind::failed:
        return RecorderFailed;
    }
    return RecorderIdle;
}

qint64 MeetingRecorderState::recordingMeetingID() const
{
    return m_recorder.kind == Recorder::Kind::recording ? m_recorder.meetingID : -1;
}

bool MeetingRecorderState::isMeetingRecording() const
{
    return m_recorder.kind == Recorder::Kind::recording && !m_recorder.ambient;
}

bool MeetingRecorderState::audioMemoryActive() const
{
    return (m_recorder.ambient && (m_recorder.kind == Recorder::Kind::recording || m_recorder.kind == Recorder::Kind::starting))
        || (m_recorder.ambient && m_recorder.stopping);
}

bool MeetingRecorderState::isRecording(std::int64_t meetingID) const
{
    return m_recorder.kind == Recorder::Kind::recording && m_recorder.meetingID == meetingID;
}

MeetingRecorderState::ImportStatus MeetingRecorderState::importStatus() const
{
    switch (m_import.kind) {
    case Import::Kind::idle:
        return ImportIdle;
    case Import::Kind::importing:
        return Importing;
    case Import::Kind::failed:
        return ImportFailed;
    }
    return ImportIdle;
}

QString MeetingRecorderState::liveLanguage() const
{
    return m_live ? m_live->language().value_or(QString()) : QString();
}

bool MeetingRecorderState::showsPanel() const
{
    return m_live && m_live->showsPanel();
}

void MeetingRecorderState::setAmbientAudio(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_hooks.setAmbientAudio)
        m_hooks.setAmbientAudio(on);
    refreshSettings();
}

void MeetingRecorderState::toggleMeetingRecording()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_hooks.toggleMeetingRecording)
        m_hooks.toggleMeetingRecording();
}

void MeetingRecorderState::stopMeeting()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_recorder.ambient)
        setAmbientAudio(false);
    if (m_hooks.stopMeetingRecording)
        m_hooks.stopMeetingRecording({});
}

void MeetingRecorderState::chooseRecording()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_hooks.chooseRecording)
        m_hooks.chooseRecording();
}

void MeetingRecorderState::setLiveLanguage(const QString& code)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_live)
        m_live->setLanguage(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

void MeetingRecorderState::setShowsPanel(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_live)
        m_live->setShowsPanel(on);
}

void MeetingRecorderState::toggleScreenRecording()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_hooks.toggleScreenRecording)
        m_hooks.toggleScreenRecording();
}

} // namespace tavrik
