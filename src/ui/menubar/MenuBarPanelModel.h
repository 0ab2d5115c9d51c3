#pragma once

#include "database/SearchHit.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// What the meeting recorder is doing, as far as the panel's meeting row cares.
struct PanelMeetingState {
    enum class Status { idle, starting, recording, failed };
    Status status = Status::idle;
    bool ambient = false; // the recording is the audio memory, not a meeting
    bool stopping = false;
    QDateTime since; // recording
    bool operator==(const PanelMeetingState&) const = default;
};

// The windows the panel's rows open.
enum class PanelWindow { home, search, timeline, meetings, settings, storageProblem, onboarding };

// The global shortcuts whose key caps the panel shows.
enum class PanelShortcut { search, rewind, remember, recordScreen };

// What the panel reads and calls, reached through the application state
// (which sits above this library). Every reader is asked afresh on refresh().
struct MenuBarPanelSource {
    std::function<QString()> headline; // without the captured time
    std::function<QString()> message;
    std::function<bool()> storageProblem;
    std::function<bool()> screenGranted;
    std::function<bool()> capturing;
    std::function<bool()> recordingEnabled;
    std::function<bool()> recordingActive;
    std::function<bool()> pausePending; // a pause is set and has not ended
    // The app name of a call the detector suggests recording.
    std::function<std::optional<QString>()> suggestion;
    std::function<bool()> meetingRecording; // a meeting (not the audio memory) records
    std::function<PanelMeetingState()> meeting;
    std::function<bool()> screenRecording; // counting down, recording or finishing
    // The combination's display text ("Ctrl+Alt+Space"), "" or "Not set" when none.
    std::function<QString(PanelShortcut)> shortcutText;

    // The per-showing reads: nothing is read while `database` gives none.
    // The two readers block and run off the main thread over the database
    // and the time the showing found (the clock is the main thread's); a
    // read that throws counts as 0 or as no moments.
    std::function<std::shared_ptr<Database>()> database;
    std::function<QDateTime()> now; // null: the system's time
    std::function<double(Database&, const QDateTime& now)> capturedToday; // seconds
    std::function<QList<SearchHit>(Database&, const QDateTime& now)> recentMoments; // newest first, at most 3
    std::function<void(std::function<void()>)> background; // null: the shared pool

    std::function<void(bool)> setRecordingEnabled;
    std::function<void()> pauseForOneHour;
    std::function<void()> resume;
    std::function<void(PanelWindow)> openWindow; // closes the popover first
    std::function<void(const SearchHit&)> openMoment; // likewise
    std::function<void(bool)> answerSuggestion; // true: record it
    std::function<void()> recordMeeting;
    std::function<void()> stopMeeting;
    std::function<void()> rememberNow; // closes the popover itself first
    std::function<void()> toggleScreenRecording; // likewise
    std::function<void()> quit;
};

// The three newest moments under the "Rewind" row, replaced on each showing.
class RecentMomentsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel")
public:
    enum Role { BundleIDRole = Qt::UserRole + 1, TitleRole, TimeRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SearchHit>& hits() const { return m_hits; }
    void setHits(QList<SearchHit> hits);

private:
    QList<SearchHit> m_hits;
};

// The status popover's content, testable without a display: the headline
// with today's captured time, the warning, the recording switch, the pause
// row, a detected call's card, the meeting row, the window rows with their
// key caps, the recent moments, the screen-recording row and quit. The owner
// calls refresh() when any input may have changed, and showing() each time
// the popover comes on screen, which reads the captured time and the moments
// off the main thread; both are kept between showings. `changed` follows
// only a real change. Main thread only.
class MenuBarPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the status item")
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool capturing READ capturing NOTIFY changed)
    Q_PROPERTY(Warning warning READ warning NOTIFY changed)
    Q_PROPERTY(bool recordingEnabled READ recordingEnabled NOTIFY changed)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
    Q_PROPERTY(bool pauseShown READ pauseShown NOTIFY changed)
    Q_PROPERTY(bool pausePending READ pausePending NOTIFY changed)
    Q_PROPERTY(QString pauseTitle READ pauseTitle NOTIFY changed)
    Q_PROPERTY(bool suggestionShown READ suggestionShown NOTIFY changed)
    Q_PROPERTY(QString suggestionTitle READ suggestionTitle NOTIFY changed)
    Q_PROPERTY(MeetingRow meetingRow READ meetingRow NOTIFY changed)
    Q_PROPERTY(QString meetingTitle READ meetingTitle NOTIFY changed)
    Q_PROPERTY(QDateTime meetingSince READ meetingSince NOTIFY changed)
    Q_PROPERTY(QString screenTitle READ screenTitle NOTIFY changed)
    Q_PROPERTY(QStringList askKeys READ askKeys NOTIFY changed)
    Q_PROPERTY(QStringList rewindKeys READ rewindKeys NOTIFY changed)
    Q_PROPERTY(QStringList rememberKeys READ rememberKeys NOTIFY changed)
    Q_PROPERTY(QStringList recordScreenKeys READ recordScreenKeys NOTIFY changed)
    Q_PROPERTY(RecentMomentsModel* moments READ moments CONSTANT)
public:
    enum class Warning { NoWarning, StorageWarning, PermissionWarning };
    Q_ENUM(Warning)
    enum class MeetingRow { Record, Busy, Stop };
    Q_ENUM(MeetingRow)
    // PanelWindow, for QML (in the same order).
    enum class Window { Home, Search, Timeline, Meetings, Settings, StorageProblem, Onboarding };
    Q_ENUM(Window)

    static inline const QString kPauseTitle = QStringLiteral("Pause for 1 hour");
    static inline const QString kResumeTitle = QStringLiteral("Resume now");
    static inline const QString kRecordMeetingTitle = QStringLiteral("Record meeting");
    static inline const QString kStopMeetingTitle = QStringLiteral("Stop meeting");
    static inline const QString kSavingTitle = QStringLiteral("Saving the last words…");
    static inline const QString kStartingTitle = QStringLiteral("Starting…");
    static inline const QString kRecordScreenTitle = QStringLiteral("Record screen…");
    static inline const QString kStopScreenTitle = QStringLiteral("Stop screen recording");

    explicit MenuBarPanelModel(MenuBarPanelSource source, QObject* parent = nullptr);

    QString headline() const;
    QString message() const { return m_shown.message; }
    bool capturing() const { return m_shown.capturing; }
    // A storage problem hides the permission row.
    Warning warning() const;
    bool recordingEnabled() const { return m_shown.recordingEnabled; }
    // Recording cannot be switched on without the screen permission.
    bool switchEnabled() const { return m_shown.screenGranted; }
    // Shown while recording is active or a pause is pending.
    bool pauseShown() const { return m_shown.recordingActive || m_shown.pausePending; }
    // The pause row then resumes.
    bool pausePending() const { return m_shown.pausePending; }
    QString pauseTitle() const { return m_shown.pausePending ? kResumeTitle : kPauseTitle; }
    // A detected call, while no meeting records.
    bool suggestionShown() const { return m_shown.suggestion && !m_shown.meetingRecording; }
    QString suggestionTitle() const;
    MeetingRow meetingRow() const;
    QString meetingTitle() const;
    QDateTime meetingSince() const { return m_shown.meeting.since; }
    QString screenTitle() const { return m_shown.screenRecording ? kStopScreenTitle : kRecordScreenTitle; }
    QStringList askKeys() const { return m_shown.keys[0]; }
    QStringList rewindKeys() const { return m_shown.keys[1]; }
    QStringList rememberKeys() const { return m_shown.keys[2]; }
    QStringList recordScreenKeys() const { return m_shown.keys[3]; }
    RecentMomentsModel* moments() const { return m_moments; }
    // Seconds captured today as last read; none before the first read.
    std::optional<double> capturedToday() const { return m_capturedToday; }

    void refresh();
    // The popover came on screen: reads the captured time and the moments
    // again, unless there is no database.
    void showing();

    Q_INVOKABLE void setRecordingEnabled(bool enabled);
    // Pauses for an hour, or resumes while a pause is pending.
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void openWindow(Window window);
    // The warning row's window: the storage problem's or the onboarding's.
    Q_INVOKABLE void openWarning();
    Q_INVOKABLE void openMoment(int row);
    Q_INVOKABLE void acceptSuggestion();
    Q_INVOKABLE void dismissSuggestion();
    // The meeting row: records, or stops a running meeting.
    Q_INVOKABLE void meetingAction();
    Q_INVOKABLE void rememberNow();
    Q_INVOKABLE void toggleScreenRecording();
    Q_INVOKABLE void quit();

signals:
    void changed();

private:
    struct Shown {
        QString headline;
        QString message;
        bool storageProblem = false;
        bool screenGranted = false;
        bool capturing = false;
        bool recordingEnabled = false;
        bool recordingActive = false;
        bool pausePending = false;
        std::optional<QString> suggestion;
        bool meetingRecording = false;
        PanelMeetingState meeting;
        bool screenRecording = false;
        QStringList keys[4];
        bool operator==(const Shown&) const = default;
    };

    void setCapturedToday(double seconds);

    MenuBarPanelSource m_source;
    Shown m_shown;
    std::optional<double> m_capturedToday;
    RecentMomentsModel* m_moments = nullptr;
};

} // namespace tavrik
