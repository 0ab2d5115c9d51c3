#pragma once

#include "common/Clock.h"
#include "database/Records.h"
#include "insights/MeetingSummary.h"
#include "meetings/MeetingTemplate.h"
#include "speech/translate/Translator.h"
#include "storage/SegmentCipher.h"
#include "ui/meetings/MeetingRecorderState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

class ClipboardWriter;
class Database;
class LanguageRecognizer;
class LiveTranslator;
class LocalModel;
class MeetingAudioPlayer;

// The state behind the meetings window: the newest meetings, the selected
// meeting with its transcript, playback of its sealed audio, deletion,
// the summary template, a translation of the stored transcript, a new
// summary, and the ways a meeting leaves the window (PDF, a shared page,
// Markdown text, a plain summary on the clipboard). What the window shows of
// the services around it (the recorder, the importer, the live translator,
// the screen recorder, two settings) is its `recorder` part.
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

    // ---- The list, the selection and the transcript ----
    // Each meeting and the selection as a map: id, startedAt, endedAt (null
    // while running), title, displayTitle, language, summary, hasSummary,
    // decisions, actionItems, audioPath, hasAudio, audioBytes, userNotes,
    // template, speakerNames (label -> name).
    Q_PROPERTY(QVariantList meetings READ meetingsList NOTIFY meetingsChanged)
    Q_PROPERTY(QVariantMap selected READ selectedMap NOTIFY selectedChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectedChanged)
    Q_PROPERTY(qint64 selectedID READ selectedIDValue NOTIFY selectedChanged) // -1: none
    // Lines as maps: id, meetingID, at, endAt, speaker, text. A C++ list
    // model can read transcript() and follow transcriptChanged instead.
    Q_PROPERTY(QVariantList transcript READ transcriptList NOTIFY transcriptChanged)
    Q_PROPERTY(int transcriptCount READ transcriptCount NOTIFY transcriptChanged)
    // The transcript is empty and the meeting has no summary.
    Q_PROPERTY(bool nothingToShare READ nothingToShare NOTIFY shareableChanged)

    // ---- Summary, translation, copying ----
    Q_PROPERTY(bool summarizing READ summarizing NOTIFY summarizingChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    // Line id (decimal text) -> translated text.
    Q_PROPERTY(QVariantMap translations READ translationsMap NOTIFY translationsChanged)
    Q_PROPERTY(QString translationLanguage READ translationLanguageText NOTIFY translationLanguageChanged) // "": none
    Q_PROPERTY(bool hasTranslationLanguage READ hasTranslationLanguage NOTIFY translationLanguageChanged)
    Q_PROPERTY(bool translating READ translating NOTIFY translatingChanged)
    Q_PROPERTY(QString translationEngine READ translationEngineText NOTIFY translationEngineChanged) // "", "apple", "model"
    // The live side panel's translations, line id (decimal text) -> text.
    Q_PROPERTY(QVariantMap liveTranslations READ liveTranslationsMap NOTIFY liveTranslationsChanged)
    // The six templates in menu order: raw, name, description.
    Q_PROPERTY(QVariantList templates READ templatesList CONSTANT)
    Q_PROPERTY(QString templateName READ templateName NOTIFY selectedChanged)
    // The language menus' codes, the user's own first.
    Q_PROPERTY(QStringList languageCodes READ languageCodes CONSTANT)

    // ---- The answer model ----
    Q_PROPERTY(bool modelAvailable READ modelAvailable NOTIFY modelChanged)
    Q_PROPERTY(QString modelDisplayName READ modelDisplayName NOTIFY modelChanged)
    // The title block's last piece: "On-device model" for a back end running
    // on this computer, a cloud back end's name, else "Extractive summary".
    Q_PROPERTY(QString summaryEngineText READ summaryEngineText NOTIFY modelChanged)

    // ---- Audio ----
    Q_PROPERTY(bool playerPlaying READ playerPlaying NOTIFY playerChanged)
    Q_PROPERTY(double playerTime READ playerTime NOTIFY playerTimeChanged)
    Q_PROPERTY(double playerDuration READ playerDuration NOTIFY playerChanged)
    Q_PROPERTY(bool playerLoading READ playerLoading NOTIFY playerChanged)
    Q_PROPERTY(QString playerError READ playerError NOTIFY playerChanged) // "": none
    Q_PROPERTY(qint64 playerMeetingID READ playerMeetingID NOTIFY playerChanged) // -1: none
    // The line under the playhead as a map (empty: none), and its id (-1).
    Q_PROPERTY(QVariantMap playingLine READ playingLineMap NOTIFY playingLineChanged)
    Q_PROPERTY(qint64 playingLineID READ playingLineID NOTIFY playingLineChanged)

    // ---- The recorder, the importer, the live translator, settings ----
    Q_PROPERTY(MeetingRecorderState* recorder READ recorder CONSTANT)
    // The selected meeting is the one being recorded: its audio card and
    // both delete items wait until the recording stops.
    Q_PROPERTY(bool selectedIsRecording READ selectedIsRecording NOTIFY recorderChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY recorderChanged)

    // ---- Which services of later parts are here (a control without one is not shown) ----
    Q_PROPERTY(bool canExportPDF READ canExportPDF CONSTANT)
    Q_PROPERTY(bool canShareText READ canShareText CONSTANT)
    Q_PROPERTY(bool canSharePage READ canSharePage CONSTANT)
    Q_PROPERTY(bool canAddReminders READ canAddReminders CONSTANT)
    Q_PROPERTY(bool canReplayScreen READ canReplayScreen CONSTANT)

public:
    static constexpr int kListLimit = 100;
    static constexpr int kTranslationBatch = 20;
    static constexpr int kTranslationContext = 3;
    static constexpr double kSameLanguage = 0.8;
    static constexpr Clock::Duration kCopiedFor{1500};
    static inline const QString kOnDeviceModel = QStringLiteral("On-device model");
    static inline const QString kExtractiveSummary = QStringLiteral("Extractive summary");
    static inline const QString kShareHelp =
        QStringLiteral("Copy or save the summary and transcript as text. It leaves Tavrik's encrypted storage.");

    // The body of a shared meeting page.
    struct MeetingContent {
        struct Line {
            QString at; // short local time
            QString speaker; // display name
            QString text;
            bool operator==(const Line&) const = default;
        };
        QString startedAt; // ISO 8601, UTC, "Z"
        qint64 durationMinutes = 0;
        std::optional<QString> summary;
        QStringList decisions;
        QStringList actionItems;
        std::optional<QString> notes;
        std::optional<QList<Line>> transcript; // only when asked for

        bool operator==(const MeetingContent&) const = default;
        QVariantMap toMap() const;
    };

    using RecorderState = MeetingRecorderState::Recorder;
    using ImportState = MeetingRecorderState::Import;

    // The outcome of adding items to the reminders app.
    struct RemindersOutcome {
        std::optional<int> added; // success with a count
        std::optional<QString> message; // failure, with or without a message
    };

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
        std::function<Translator::Outcome(const QStringList& lines, const QString& target, const QStringList& context)> translate;
        // Blocking; Summarizer::summarize over `model` when empty.
        std::function<MeetingSummary(const QList<TranscriptSegment>& lines, const QString& language, MeetingTemplate meetingTemplate,
                                     const std::optional<QString>& notes)>
            summarize;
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
        // Builds the PDF of a meeting and saves it: at `destination`, or
        // where a save panel suggesting `suggestedName` says.
        std::function<void(const MeetingRecord& meeting, const QList<TranscriptSegment>& lines,
                           const QHash<std::int64_t, QString>& translations, const QString& suggestedName,
                           const std::optional<QString>& destination)>
            exportPDF;
        // The meeting as a Markdown note.
        std::function<QString(const MeetingRecord& meeting, const QList<TranscriptSegment>& lines)> markdownNote;
        // Sends a meeting page; `done` gets the page's slug and address, or an error sentence.
        std::function<void(const QString& title, const MeetingContent& content,
                           std::function<void(std::optional<QString> slug, std::optional<QString> url, QString error)> done)>
            createMeetingPage;
        std::function<void(const QStringList& items, const QString& notes, std::function<void(RemindersOutcome)> done)> addToReminders;
        std::function<void()> syncNotesFolder;
    };

    explicit MeetingsViewModel(Services services, QObject* parent = nullptr);
    ~MeetingsViewModel() override;

    // ---- C++ face ----
    const QList<MeetingRecord>& meetings() const { return m_meetings; }
    const std::optional<MeetingRecord>& selected() const { return m_selected; }
    const QList<TranscriptSegment>& transcript() const { return m_transcript; }
    const QHash<std::int64_t, QString>& translations() const { return m_translations; }
    const std::optional<QString>& translationLanguage() const { return m_translationLanguage; }
    const std::optional<Translator::Engine>& translationEngine() const { return m_translationEngine; }
    MeetingAudioPlayer& player() const { return *m_player; }
    std::shared_ptr<Database> database() const;
    std::optional<SegmentCipher> cipher() const;
    std::optional<TranscriptSegment> playingLine() const;

    // `done` runs on the main thread once the result is applied.
    void reload(const std::shared_ptr<Database>& database, std::function<void()> done = {});
    void select(const MeetingRecord& meeting, std::function<void()> done = {});
    void loadTranscript(const MeetingRecord& meeting, std::function<void()> done = {});
    void open(const std::shared_ptr<Database>& database, std::int64_t meetingID, std::function<void()> done = {});
    void seek(const TranscriptSegment& line);
    void setTemplate(MeetingTemplate meetingTemplate);
    void setTranslationLanguage(const std::optional<QString>& code);
    void setTranslations(const QHash<std::int64_t, QString>& translations);
    std::optional<MeetingContent> shareContent(bool includeTranscript) const;
    // The PDF's suggested name: the title (or "Meeting"), a space, the start's date.
    QString pdfName() const;
    // The clipboard summary's text; empty without a selection.
    QString summaryText() const;
    // "From Tavrik · title · date": the notes of reminders made from the meeting.
    QString reminderNote() const;
    static QStringList listItems(const std::optional<QString>& text);
    // The line under `moment`: the last whose span holds it, else the last begun.
    static std::optional<TranscriptSegment> lineAt(const QList<TranscriptSegment>& lines, const QDateTime& moment);

    // ---- Shared with the views ----
    Q_INVOKABLE void reload();
    Q_INVOKABLE void select(qint64 meetingID); // a listed meeting
    Q_INVOKABLE void open(qint64 meetingID);
    Q_INVOKABLE void refreshTranscript();
    Q_INVOKABLE void loadAudio();
    Q_INVOKABLE void seek(qint64 lineID); // a transcript line
    Q_INVOKABLE void seekPlayer(double seconds);
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void deleteAudio();
    Q_INVOKABLE void deleteMeeting();
    Q_INVOKABLE void setTemplate(const QString& raw);
    Q_INVOKABLE void replayScreen();
    Q_INVOKABLE void translate(const QString& code);
    Q_INVOKABLE void hideTranslation();
    Q_INVOKABLE void summarize();
    Q_INVOKABLE void copySummary();
    Q_INVOKABLE void resetCopied();
    Q_INVOKABLE void exportPDF(const QString& destination = QString());
    Q_INVOKABLE QString markdownNote() const;
    Q_INVOKABLE void copyMarkdown();
    // Writes the note to a local file (0600); false when it could not.
    Q_INVOKABLE bool saveMarkdown(const QUrl& file);
    Q_INVOKABLE QVariantMap shareContentMap(bool includeTranscript) const;
    // Sends the page; sharePageFinished tells how it went.
    Q_INVOKABLE void createMeetingPage(bool includeTranscript);
    // The newest shared link of the selected meeting: slug, url, title,
    // meetingID, createdAt; empty when none.
    Q_INVOKABLE QVariantMap meetingLink() const;
    Q_INVOKABLE void saveMeetingLink(const QString& slug, const QString& url);
    Q_INVOKABLE void removeMeetingLink(const QString& slug);
    // remindersSent tells how it went.
    Q_INVOKABLE void sendToReminders(const QStringList& items);
    Q_INVOKABLE QStringList decisionItems() const; // the selection's, split at line feeds
    Q_INVOKABLE QStringList actionItemList() const;
    // Names the selected meeting's speaker and teaches the known voices.
    Q_INVOKABLE void renameSpeaker(const QString& label, const QString& name);
    Q_INVOKABLE QString speakerName(const QString& label) const; // with the meeting's chosen names
    Q_INVOKABLE QString defaultSpeakerName(const QString& label) const; // without them
    Q_INVOKABLE QString chosenSpeakerName(const QString& label) const; // "" when none
    Q_INVOKABLE QString languageName(const QString& code) const;
    Q_INVOKABLE QString diagnosticsText(qint64 meetingID) const; // "" when none
    Q_INVOKABLE bool isMeetingRecorded(qint64 meetingID) const;
    Q_INVOKABLE QString lineTranslation(qint64 lineID) const; // the page's, else the live one; "" when none

    // The application calls these when a service the window shows changes.
    void refreshRecorder() { m_recorderState.refreshRecorder(); }
    void refreshImporter() { m_recorderState.refreshImporter(); }
    void refreshSettings() { m_recorderState.refreshSettings(); }
    void refreshScreen() { m_recorderState.refreshScreen(); }
    void refreshModel();

    // ---- Property readers ----
    QVariantList meetingsList() const;
    QVariantMap selectedMap() const;
    bool hasSelection() const { return m_selected.has_value(); }
    qint64 selectedIDValue() const;
    QVariantList transcriptList() const;
    int transcriptCount() const { return int(m_transcript.size()); }
    bool nothingToShare() const;
    bool summarizing() const { return m_summarizing; }
    bool copied() const { return m_copied; }
    QVariantMap translationsMap() const;
    QString translationLanguageText() const { return m_translationLanguage.value_or(QString()); }
    bool hasTranslationLanguage() const { return m_translationLanguage.has_value(); }
    bool translating() const { return m_translating; }
    QString translationEngineText() const;
    QVariantMap liveTranslationsMap() const;
    QVariantList templatesList() const;
    QString templateName() const;
    QStringList languageCodes() const { return m_languageCodes; }
    bool modelAvailable() const;
    QString modelDisplayName() const;
    QString summaryEngineText() const;
    bool playerPlaying() const;
    double playerTime() const;
    double playerDuration() const;
    bool playerLoading() const;
    QString playerError() const;
    qint64 playerMeetingID() const;
    QVariantMap playingLineMap() const;
    qint64 playingLineID() const;
    MeetingRecorderState* recorder() { return &m_recorderState; }
    const MeetingRecorderState& recorderState() const { return m_recorderState; }
    bool selectedIsRecording() const;
    bool canDelete() const { return !selectedIsRecording(); }
    bool canExportPDF() const { return bool(m_services.exportPDF); }
    bool canShareText() const { return bool(m_services.markdownNote); }
    bool canSharePage() const { return bool(m_services.createMeetingPage); }
    bool canAddReminders() const { return bool(m_services.addToReminders); }
    bool canReplayScreen() const { return bool(m_services.showInRewind); }

signals:
    void meetingsChanged();
    void selectedChanged();
    void transcriptChanged();
    void shareableChanged();
    void summarizingChanged();
    void copiedChanged();
    void translationsChanged();
    void translationLanguageChanged();
    void translatingChanged();
    void translationEngineChanged();
    void liveTranslationsChanged();
    void modelChanged();
    void playerChanged();
    void playerTimeChanged();
    void playingLineChanged();
    void recorderChanged();
    // A finished send to the reminders app, with the sentence to show.
    void remindersSent(const QString& message);
    // A finished page upload: the new link, or an error sentence.
    void sharePageFinished(const QVariantMap& link, const QString& error);

private:
    struct TranslationRun;

    void setMeetings(const QList<MeetingRecord>& meetings);
    void setSelected(const std::optional<MeetingRecord>& meeting);
    void setTranscript(const QList<TranscriptSegment>& lines);
    void setSummarizing(bool on);
    void setCopied(bool on);
    void setTranslating(bool on);
    void setTranslationEngine(const std::optional<Translator::Engine>& engine);
    void translateNext(const std::shared_ptr<TranslationRun>& run);
    void updatePlayingLine();
    void connectPlayer();
    void inBackground(std::function<void()> work) const;
    void inModelBackground(std::function<void()> work) const;
    // Removes the meeting's own audio file from the meetings folder, found
    // there by its name alone; never follows a link.
    bool removeAudioFile(std::int64_t meetingID, const QString& storedPath) const;
    std::optional<MeetingRecord> listed(std::int64_t meetingID) const;

    Services m_services;
    Clock& m_clock;
    std::shared_ptr<MeetingAudioPlayer> m_player;
    QPointer<LiveTranslator> m_live;
    QStringList m_languageCodes;

    QList<MeetingRecord> m_meetings;
    std::optional<MeetingRecord> m_selected;
    QList<TranscriptSegment> m_transcript;
    bool m_summarizing = false;
    bool m_copied = false;
    QHash<std::int64_t, QString> m_translations;
    std::optional<QString> m_translationLanguage;
    bool m_translating = false;
    std::optional<Translator::Engine> m_translationEngine;
    std::optional<TranscriptSegment> m_playingLine;

    MeetingRecorderState m_recorderState;
    bool m_modelAvailable = false;
    QString m_modelDisplayName;
    QString m_summaryEngineText;

    std::vector<TimerHandle> m_copiedTimers;
};

} // namespace tavrik
