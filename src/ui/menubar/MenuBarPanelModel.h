#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// What the panel reads and calls, reached through the application state
// (which sits above this library). Every reader is asked afresh on refresh().
struct MenuBarPanelSource {
    std::function<QString()> title;
    std::function<QString()> message;
    std::function<QString()> storageError; // empty while storage is fine
    std::function<bool()> recordingEnabled;
    std::function<bool()> recordingActive;
    std::function<bool()> pausePending; // a pause is set and has not ended
    std::function<void(bool)> setRecordingEnabled;
    std::function<void()> pauseForOneHour;
    std::function<void()> resume;
    std::function<void()> rememberNow; // closes the popover itself first
    std::function<void()> quit;
    std::function<bool()> meetingRecording; // a meeting (not the ambient memory) records
    std::function<void()> toggleMeeting; // starts a meeting recording, or stops it
};

// The status popover's content, testable without a display: the status
// lines, the recording switch, the pause row and the actions. The owner calls
// refresh() when any input may have changed (and on each opening); `changed`
// follows only a real change. Main thread only.
class MenuBarPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the status item")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString storageLine READ storageLine NOTIFY changed)
    Q_PROPERTY(bool recordingEnabled READ recordingEnabled NOTIFY changed)
    Q_PROPERTY(bool pauseShown READ pauseShown NOTIFY changed)
    Q_PROPERTY(bool pausePending READ pausePending NOTIFY changed)
    Q_PROPERTY(QString pauseTitle READ pauseTitle NOTIFY changed)
    Q_PROPERTY(QString recordingTitle READ recordingTitle CONSTANT)
    Q_PROPERTY(QString rememberTitle READ rememberTitle CONSTANT)
    Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
    Q_PROPERTY(bool meetingRecording READ meetingRecording NOTIFY changed)
    Q_PROPERTY(QString meetingTitle READ meetingTitle NOTIFY changed)
public:
    static inline const QString kRecordingTitle = QStringLiteral("Remember my screen");
    static inline const QString kPauseTitle = QStringLiteral("Pause for 1 hour");
    static inline const QString kResumeTitle = QStringLiteral("Resume now");
    static inline const QString kRememberTitle = QStringLiteral("Remember this moment");
    static inline const QString kQuitTitle = QStringLiteral("Quit Tavrik");
    static inline const QString kRecordMeetingTitle = QStringLiteral("Record meeting");
    static inline const QString kStopMeetingTitle = QStringLiteral("Stop meeting recording");

    explicit MenuBarPanelModel(MenuBarPanelSource source, QObject* parent = nullptr);

    QString title() const { return m_shown.title; }
    QString message() const { return m_shown.message; }
    QString storageLine() const { return m_shown.storageLine; }
    bool recordingEnabled() const { return m_shown.recordingEnabled; }
    // Shown while recording is active or a pause is pending.
    bool pauseShown() const { return m_shown.recordingActive || m_shown.pausePending; }
    // The pause row then resumes.
    bool pausePending() const { return m_shown.pausePending; }
    QString pauseTitle() const { return m_shown.pausePending ? kResumeTitle : kPauseTitle; }
    QString recordingTitle() const { return kRecordingTitle; }
    QString rememberTitle() const { return kRememberTitle; }
    QString quitTitle() const { return kQuitTitle; }
    bool meetingRecording() const { return m_shown.meetingRecording; }
    QString meetingTitle() const { return m_shown.meetingRecording ? kStopMeetingTitle : kRecordMeetingTitle; }

    void refresh();

    Q_INVOKABLE void setRecordingEnabled(bool enabled);
    // Pauses for an hour, or resumes while a pause is pending.
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void rememberNow();
    Q_INVOKABLE void toggleMeeting();
    Q_INVOKABLE void quit();

signals:
    void changed();

private:
    struct Shown {
        QString title;
        QString message;
        QString storageLine;
        bool recordingEnabled = false;
        bool recordingActive = false;
        bool pausePending = false;
        bool meetingRecording = false;
        bool operator==(const Shown&) const = default;
    };

    MenuBarPanelSource m_source;
    Shown m_shown;
};

} // namespace tavrik
