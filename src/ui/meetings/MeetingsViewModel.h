#pragma once

#include "common/Clock.h"
#include "database/Records.h"
#include "storage/SegmentCipher.h"
#include "ui/meetings/MeetingExportState.h"
#include "ui/meetings/MeetingPlayerState.h"
#include "ui/meetings/MeetingRecorderState.h"
#include "ui/meetings/MeetingShown.h"
#include "ui/meetings/MeetingSummaryState.h"
#include "ui/meetings/MeetingTranslationState.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class ClipboardWriter;
class Database;
class LanguageRecognizer;
class LiveTranslator;
class LocalModel;
class MeetingAudioPlayer;

// The state behind the meetings window: the newest meetings, the selected
// meeting with its transcript, deletion, speaker names and the way to Rewind.
// The rest is in parts that read the selection: `player` (its sealed audio),
// `translation` (of the stored transcript, and the live one), `summary` (a
// new summary, its template, the answer model), `exports` (the ways a
// meeting leaves the window) and `recorder` (the services around the window:
// recorder, importer, live translator, screen recorder, two settings).
//
// One instance lives for the whole process. Database reads and model calls
// run off the main thread and come back with runOnMain; writes are short and
// run on the main thread. Results are applied only while they still belong
// to what is shown: a transcript to the meeting still selected, a translated
// batch to the meeting and language still chosen.
//
// Main thread only.
class MeetingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")

    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectedChanged)
    Q_PROPERTY(qint64 selectedID READ selectedIDValue NOTIFY selectedChanged) // -1: none

    Q_PROPERTY(MeetingPlayerState* player READ player CONSTANT)
    Q_PROPERTY(MeetingTranslationState* translation READ translation CONSTANT)
    Q_PROPERTY(MeetingSummaryState* summary READ summary CONSTANT)
    Q_PROPERTY(MeetingExportState* exports READ exports CONSTANT)
    Q_PROPERTY(MeetingRecorderState* recorder READ recorder CONSTANT)

    // The selected meeting is the one being recorded: its audio card and
    // both delete items wait until the recording stops.
    Q_PROPERTY(bool selectedIsRecording READ selectedIsRecording NOTIFY recorderChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY recorderChanged)
    Q_PROPERTY(bool canReplayScreen READ canReplayScreen CONSTANT)

public:
    static constexpr int kListLimit = 100;

    using MeetingContent = MeetingExportState::MeetingContent;
    using RemindersOutcome = MeetingExportState::RemindersOutcome;
    using RecorderState = MeetingRecorderState::Recorder;
    using ImportState = MeetingRecorderState::Import;
    using Work = std::function<void(std::function<void()>)>;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        std::function<std::optional<SegmentCipher>()> cipher;
        // The data folder's meeting-audio folder; files are removed only there.
        std::function<QString()> meetingsFolder;
        Clock* clock = nullptr; // the process clock when none
        // Database reads off the main thread; the shared pool when empty.
        Work background;
        // Translator and summarizer calls (seconds each); `background` when empty.
        Work modelBackground;
        // The player of the selected meeting's audio; an empty one when none.
        std::shared_ptr<MeetingAudioPlayer> player;
        LocalModel* model = nullptr; // no translation without one
        std::shared_ptr<LanguageRecognizer> recognizer; // required: the application's
        // One batch, blocking; Translator::translate over `model` when empty.
        MeetingTranslationState::Translate translate;
        // Blocking; Summarizer::summarize over `model` when empty.
        MeetingSummaryState::Summarize summarize;
        LiveTranslator* live = nullptr;
        std::shared_ptr<ClipboardWriter> clipboard;

        // Hooks the application installs; an empty one hides its control.
        std::function<RecorderState()> recorder;
        std::function<void()> toggleMeetingRecording;
        std::function<void(std::function<void()> done)> stopMeetingRecording;
        std::function<ImportState()> importer;
        std::function<void()> chooseRecording;
        std::function<bool()> keepMeetingAudio;
        std::function<bool()> ambientAudio;
        std::function<void(bool)> setAmbientAudio;
        std::function<QString()> screenPhase;
        std::function<QString()> recordScreenShortcut;
        std::function<void()> toggleScreenRecording;
        // Opens Rewind on a stretch of time.
        std::function<void(const QDateTime& start, const QDateTime& end)> showInRewind;
        // The stored diagnostics text of a recorded meeting.
        std::function<std::optional<QString>(std::int64_t meetingID)> diagnostics;
        decltype(MeetingExportState::Services::exportPDF) exportPDF;
        decltype(MeetingExportState::Services::markdownNote) markdownNote;
        decltype(MeetingExportState::Services::createMeetingPage) createMeetingPage;
        LibraryShareModel::Services sharePanel;
        decltype(MeetingExportState::Services::addToReminders) addToReminders;
        std::function<void()> syncNotesFolder;
    };

    explicit MeetingsViewModel(Services services, QObject* parent = nullptr);
    ~MeetingsViewModel() override;

    // ---- C++ face ----
    const QList<MeetingRecord>& meetings() const { return m_meetings; }
    const std::optional<MeetingRecord>& selected() const { return m_shown.meeting; }
    const QList<TranscriptSegment>& transcript() const { return m_shown.lines; }
    std::shared_ptr<Database> database() const;

    // `done` runs on the main thread once the result is applied.
    void reload(const std::shared_ptr<Database>& database, std::function<void()> done = {});
    void select(const MeetingRecord& meeting, std::function<void()> done = {});
    void loadTranscript(const MeetingRecord& meeting, std::function<void()> done = {});
    void open(const std::shared_ptr<Database>& database, std::int64_t meetingID, std::function<void()> done = {});

    Q_INVOKABLE void reload();
    Q_INVOKABLE void select(qint64 meetingID); // a listed meeting
    Q_INVOKABLE void open(qint64 meetingID);
    Q_INVOKABLE void refreshTranscript();
    Q_INVOKABLE void deleteAudio();
    Q_INVOKABLE void deleteMeeting();
    Q_INVOKABLE void replayScreen();
    // Names the selected meeting's speaker and teaches the known voices.
    Q_INVOKABLE void renameSpeaker(const QString& label, const QString& name);
    Q_INVOKABLE QString speakerName(const QString& label) const; // with the meeting's chosen names
    Q_INVOKABLE QString defaultSpeakerName(const QString& label) const; // without them
    Q_INVOKABLE QString chosenSpeakerName(const QString& label) const; // "" when none
    QString diagnosticsText(std::int64_t meetingID) const; // "" when none

    // The application calls these when a service the window shows changes.
    void refreshRecorder() { m_recorder.refreshRecorder(); }
    void refreshImporter() { m_recorder.refreshImporter(); }
    void refreshSettings() { m_recorder.refreshSettings(); }
    void refreshScreen() { m_recorder.refreshScreen(); }
    void refreshModel() { m_summary.refreshModel(); }

    // ---- Parts ----
    MeetingPlayerState* player() { return &m_player; }
    MeetingTranslationState* translation() { return &m_translation; }
    MeetingSummaryState* summary() { return &m_summary; }
    MeetingExportState* exports() { return &m_exports; }
    MeetingRecorderState* recorder() { return &m_recorder; }

    bool hasSelection() const { return m_shown.meeting.has_value(); }
    qint64 selectedIDValue() const { return m_shown.id().value_or(-1); }
    bool selectedIsRecording() const;
    bool canDelete() const { return !selectedIsRecording(); }
    bool canReplayScreen() const { return bool(m_services.showInRewind); }

signals:
    void meetingsChanged();
    void selectedChanged();
    void transcriptChanged();
    void recorderChanged();

private:
    void setMeetings(const QList<MeetingRecord>& meetings);
    void setSelected(const std::optional<MeetingRecord>& meeting);
    void setTranscript(const QList<TranscriptSegment>& lines);
    void inBackground(std::function<void()> work) const;
    // Removes the meeting's own audio file from the meetings folder, found
    // there by its name alone; never follows a link.
    bool removeAudioFile(std::int64_t meetingID, const QString& storedPath) const;
    std::optional<MeetingRecord> listed(std::int64_t meetingID) const;

    Services m_services;
    Clock& m_clock;
    QList<MeetingRecord> m_meetings;
    MeetingShown m_shown;

    MeetingPlayerState m_player;
    MeetingTranslationState m_translation;
    MeetingSummaryState m_summary;
    MeetingExportState m_exports;
    MeetingRecorderState m_recorder;
};

} // namespace tavrik
