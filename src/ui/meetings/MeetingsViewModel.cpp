#include "ui/meetings/MeetingsViewModel.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "meetings/audio/MeetingAudioPlayer.h"
#include "speech/speakers/VoiceProfile.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <exception>

namespace tavrik {

MeetingsViewModel::MeetingsViewModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_clock(m_services.clock ? *m_services.clock : Clock::system())
    , m_player(m_shown, m_services.player, m_services.cipher)
    , m_translation(m_shown,
                    MeetingTranslationState::Services{m_services.model, m_services.recognizer, m_services.translate,
                                                      m_services.modelBackground ? m_services.modelBackground : m_services.background,
                                                      m_services.live})
    , m_summary(m_shown,
                MeetingSummaryState::Services{m_services.database, &m_clock, m_services.model, m_services.summarize,
                                              m_services.modelBackground ? m_services.modelBackground : m_services.background,
                                              m_services.live, m_services.syncNotesFolder, [this] { reload(); }})
    , m_exports(m_shown, m_translation,
                MeetingExportState::Services{m_services.database, &m_clock, m_services.clipboard, m_services.exportPDF,
                                             m_services.markdownNote, m_services.createMeetingPage, m_services.sharePanel,
                                             m_services.addToReminders})
    , m_recorder(MeetingRecorderState::Hooks{m_services.recorder, m_services.toggleMeetingRecording, m_services.stopMeetingRecording,
                                             m_services.importer, m_services.chooseRecording, m_services.keepMeetingAudio,
                                             m_services.ambientAudio, m_services.setAmbientAudio, m_services.screenPhase,
                                             m_services.recordScreenShortcut, m_services.toggleScreenRecording, m_services.live})
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Whether the selection is the one recording follows the recorder.
    connect(&m_recorder, &MeetingRecorderState::recorderChanged, this, &MeetingsViewModel::recorderChanged);
}

MeetingsViewModel::~MeetingsViewModel() = default;

std::shared_ptr<Database> MeetingsViewModel::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

void MeetingsViewModel::inBackground(std::function<void()> work) const
{
    runInBackground(m_services.background, std::move(work));
}

std::optional<MeetingRecord> MeetingsViewModel::listed(std::int64_t meetingID) const
{
    for (const MeetingRecord& meeting : m_meetings) {
        if (meeting.id == meetingID)
            return meeting;
    }
    return std::nullopt;
}

// ---- Setters ----------------------------------------------------------------

void MeetingsViewModel::setMeetings(const QList<MeetingRecord>& meetings)
{
    if (meetings == m_meetings)
        return;
    m_meetings = meetings;
    emit meetingsChanged();
}

void MeetingsViewModel::setSelected(const std::optional<MeetingRecord>& meeting)
{
    if (meeting == m_shown.meeting)
        return;
    m_shown.meeting = meeting;
    emit selectedChanged();
    m_exports.shownChanged();
    m_summary.shownChanged();
    emit recorderChanged(); // whether the selection is the one recording
    m_player.shownChanged();
}

void MeetingsViewModel::setTranscript(const QList<TranscriptSegment>& lines)
{
    if (lines == m_shown.lines)
        return;
    m_shown.lines = lines;
    emit transcriptChanged();
    m_exports.shownChanged();
    m_player.shownChanged();
}

// ---- List, selection, transcript ---------------------------------------------

void MeetingsViewModel::reload()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (std::shared_ptr<Database> db = database())
        reload(db);
}

void MeetingsViewModel::reload(const std::shared_ptr<Database>& database, std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    refreshModel();
    if (!database) {
        if (done)
            done();
        return;
    }
    inBackground([this, self = QPointer(this), database, done = std::move(done)]() mutable {
        QList<MeetingRecord> list;
        try {
            list = database->meetings().meetings(kListLimit);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "Meetings could not be read: %s", error.what());
        }
        runOnMain(self, [this, list = std::move(list), done = std::move(done)]() mutable {
            setMeetings(list);
            if (const std::optional<std::int64_t> selected = m_shown.id()) {
                if (const std::optional<MeetingRecord> fresh = listed(*selected)) {
                    setSelected(fresh);
                    loadTranscript(*fresh, std::move(done));
                    return;
                }
            }
            if (!m_meetings.isEmpty()) {
                select(m_meetings.first(), std::move(done));
                return;
            }
            setSelected(std::nullopt);
            setTranscript({});
            if (done)
                done();
        });
    });
}

void MeetingsViewModel::select(qint64 meetingID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (std::optional<MeetingRecord> meeting = listed(meetingID))
        select(*meeting);
}

void MeetingsViewModel::select(const MeetingRecord& meeting, std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_shown.meeting || m_shown.meeting->id != meeting.id) {
        m_player.stop();
        m_translation.hide();
    }
    setSelected(meeting);
    loadTranscript(meeting, std::move(done));
}

void MeetingsViewModel::loadTranscript(const MeetingRecord& meeting, std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    if (!db || !meeting.id) {
        if (done)
            done();
        return;
    }
    const std::int64_t id = *meeting.id;
    inBackground([this, self = QPointer(this), db, id, done = std::move(done)]() mutable {
        QList<TranscriptSegment> lines;
        try {
            lines = db->meetings().transcript(id);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "A transcript could not be read: %s", error.what());
        }
        runOnMain(self, [this, id, lines = std::move(lines), done = std::move(done)] {
            // A meeting chosen meanwhile keeps its own lines.
            if (m_shown.id() == id)
                setTranscript(lines);
            if (done)
                done();
        });
    });
}

void MeetingsViewModel::refreshTranscript()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_shown.meeting)
        loadTranscript(*m_shown.meeting);
}

void MeetingsViewModel::open(qint64 meetingID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (std::shared_ptr<Database> db = database())
        open(db, meetingID);
}

void MeetingsViewModel::open(const std::shared_ptr<Database>& database, std::int64_t meetingID, std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!database) {
        if (done)
            done();
        return;
    }
    inBackground([this, self = QPointer(this), database, meetingID, done = std::move(done)]() mutable {
        std::optional<MeetingRecord> meeting;
        try {
            meeting = database->meetings().meeting(meetingID);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "A meeting could not be read: %s", error.what());
        }
        runOnMain(self, [this, meeting = std::move(meeting), done = std::move(done)]() mutable {
            if (!meeting) {
                if (done)
                    done();
                return;
            }
            if (!listed(*meeting->id)) {
                QList<MeetingRecord> list = m_meetings;
                list.prepend(*meeting);
                setMeetings(list);
            }
            select(*meeting, std::move(done));
        });
    });
}

// ---- Deleting -----------------------------------------------------------------

bool MeetingsViewModel::removeAudioFile(std::int64_t meetingID, const QString& storedPath) const
{
    const QString folder = m_services.meetingsFolder ? m_services.meetingsFolder() : QString();
    if (folder.isEmpty())
        return false;
    // Only this meeting's own file, looked up by name in the meetings folder:
    // a row naming anything else (another folder's file, "..", another
    // meeting's audio) removes nothing.
    const QString name = QFileInfo(storedPath).fileName();
    const QString plain = QString::number(meetingID) + QStringLiteral(".m4a");
    if (name != plain && name != plain + QStringLiteral(".enc"))
        return false;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    // A link is removed itself, never what it points at.
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return false;
    return ::unlink(path.constData()) == 0;
}

void MeetingsViewModel::deleteAudio()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    const std::optional<MeetingRecord>& meeting = m_shown.meeting;
    if (!db || !meeting || !meeting->id || !meeting->audioPath || selectedIsRecording())
        return;
    const std::int64_t id = *meeting->id;
    const QString path = *meeting->audioPath;
    m_player.stop();
    try {
        // The row forgets the file first, so a failure never leaves a row
        // naming a file that is gone.
        db->meetings().setMeetingAudio(id, std::nullopt, std::nullopt);
        removeAudioFile(id, path);
    } catch (const std::exception& error) {
        qCWarning(lcApp, "A meeting's audio could not be forgotten: %s", error.what());
    }
    reload();
}

void MeetingsViewModel::deleteMeeting()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    const std::optional<std::int64_t> selected = m_shown.id();
    if (!db || !selected || selectedIsRecording())
        return;
    const std::int64_t id = *selected;
    m_player.stop();
    try {
        if (const std::optional<QString> path = db->meetings().deleteMeeting(id))
            removeAudioFile(id, *path);
    } catch (const std::exception& error) {
        qCWarning(lcApp, "A meeting could not be deleted: %s", error.what());
    }
    setSelected(std::nullopt);
    setTranscript({});
    reload();
}

// ---- Rewind, speakers, diagnostics ---------------------------------------------

void MeetingsViewModel::replayScreen()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_shown.meeting || !m_services.showInRewind)
        return;
    const QDateTime start = m_shown.meeting->startedAt;
    QDateTime end = m_shown.meeting->endedAt.value_or(m_clock.now());
    // A meeting that ends before it starts replays from its start.
    if (end < start)
        end = start;
    m_services.showInRewind(start, end);
}

void MeetingsViewModel::renameSpeaker(const QString& label, const QString& name)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<std::int64_t> id = m_shown.id();
    std::shared_ptr<Database> db = database();
    if (id && db) {
        // Each write stands alone: the meeting's name survives a voice
        // profile that could not learn, and the reload shows what was kept.
        try {
            db->meetings().renameSpeaker(*id, label, name);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "A speaker's name could not be stored: %s", error.what());
        }
        try {
            VoiceProfile::nameSpeaker(*db, *id, label, name, m_clock);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "A voice could not be named: %s", error.what());
        }
    }
    reload();
}

QString MeetingsViewModel::speakerName(const QString& label) const
{
    return MeetingRecord::speakerDisplayName(label, m_shown.meeting ? m_shown.meeting->speakerNameMap() : QMap<QString, QString>());
}

QString MeetingsViewModel::defaultSpeakerName(const QString& label) const
{
    return MeetingRecord::speakerDisplayName(label);
}

QString MeetingsViewModel::chosenSpeakerName(const QString& label) const
{
    return m_shown.meeting ? m_shown.meeting->speakerNameMap().value(label) : QString();
}

QString MeetingsViewModel::diagnosticsText(std::int64_t meetingID) const
{
    if (!m_services.diagnostics)
        return {};
    return m_services.diagnostics(meetingID).value_or(QString());
}

bool MeetingsViewModel::selectedIsRecording() const
{
    const std::optional<std::int64_t> id = m_shown.id();
    return id && m_recorder.isRecording(*id);
}

} // namespace tavrik
