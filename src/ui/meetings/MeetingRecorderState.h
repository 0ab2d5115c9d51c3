#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>

namespace tavrik {

class LiveTranslator;

// What the meetings window shows of the services around it and the controls
// that drive them: the meeting recorder (and the audio memory riding on it),
// the importer of recordings, the live translator's language and panel, the
// screen recorder, and the two audio settings. A part of MeetingsViewModel;
// the application tells it when a service changes (refresh*), and it
// announces only real changes.
//
// Main thread.
class MeetingRecorderState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the meetings model")
    Q_PROPERTY(RecorderStatus recorderStatus READ recorderStatus NOTIFY recorderChanged)
    Q_PROPERTY(qint64 recordingMeetingID READ recordingMeetingID NOTIFY recorderChanged) // -1: none
    Q_PROPERTY(QDateTime recordingSince READ recordingSince NOTIFY recorderChanged)
    Q_PROPERTY(QString recorderMessage READ recorderMessage NOTIFY recorderChanged)
    Q_PROPERTY(bool ambient READ ambient NOTIFY recorderChanged)
    Q_PROPERTY(bool stopping READ stopping NOTIFY recorderChanged)
    Q_PROPERTY(int segmentsStored READ segmentsStored NOTIFY recorderChanged)
    // A meeting (not the audio memory) is recording.
    Q_PROPERTY(bool isMeetingRecording READ isMeetingRecording NOTIFY recorderChanged)
    // Audio memory listens, starts or is stopping.
    Q_PROPERTY(bool audioMemoryActive READ audioMemoryActive NOTIFY recorderChanged)
    Q_PROPERTY(ImportStatus importStatus READ importStatus NOTIFY importerChanged)
    Q_PROPERTY(QString importName READ importName NOTIFY importerChanged)
    Q_PROPERTY(double importProgress READ importProgress NOTIFY importerChanged)
    Q_PROPERTY(QString importMessage READ importMessage NOTIFY importerChanged)
    Q_PROPERTY(QString liveLanguage READ liveLanguage NOTIFY liveChanged) // "": off
    Q_PROPERTY(bool showsPanel READ showsPanel NOTIFY liveChanged)
    Q_PROPERTY(bool keepMeetingAudio READ keepMeetingAudio NOTIFY settingsChanged)
    Q_PROPERTY(bool ambientAudio READ ambientAudio WRITE setAmbientAudio NOTIFY settingsChanged)
    // idle, choosing, countdown, recording, finishing, done, failed
    Q_PROPERTY(QString screenPhase READ screenPhase NOTIFY screenChanged)
    Q_PROPERTY(QString recordScreenShortcut READ recordScreenShortcut NOTIFY screenChanged) // "": not set
    // A control without its service is not shown.
    Q_PROPERTY(bool canImport READ canImport CONSTANT)
    Q_PROPERTY(bool canRecordScreen READ canRecordScreen CONSTANT)

public:
    enum RecorderStatus { RecorderIdle, RecorderStarting, RecorderRecording, RecorderFailed };
    Q_ENUM(RecorderStatus)
    enum ImportStatus { ImportIdle, Importing, ImportFailed };
    Q_ENUM(ImportStatus)

    // What the window shows of the meeting recorder.
    struct Recorder {
        enum class Kind { idle, starting, recording, failed };
        Kind kind = Kind::idle;
        std::int64_t meetingID = 0; // recording
        QDateTime since; // recording
        QString message; // failed
        bool ambient = false;
        bool stopping = false;
        int segmentsStored = 0;

        bool operator==(const Recorder&) const = default;
    };

    // What the window shows of the meeting importer.
    struct Import {
        enum class Kind { idle, importing, failed };
        Kind kind = Kind::idle;
        QString name;
        double progress = 0;
        QString message;

        bool operator==(const Import&) const = default;
    };

    // The application's hooks; an empty one hides its control.
    struct Hooks {
        std::function<Recorder()> recorder;
        std::function<void()> toggleMeetingRecording;
        std::function<void(std::function<void()> done)> stopMeetingRecording;
        std::function<Import()> importer;
        std::function<void()> chooseRecording;
        std::function<bool()> keepMeetingAudio;
        std::function<bool()> ambientAudio;
        std::function<void(bool)> setAmbientAudio;
        std::function<QString()> screenPhase;
        std::function<QString()> recordScreenShortcut;
        std::function<void()> toggleScreenRecording;
        LiveTranslator* live = nullptr;
    };

    explicit MeetingRecorderState(Hooks hooks, QObject* parent = nullptr);

    // The application calls these when a service the window shows changes.
    void refreshRecorder();
    void refreshImporter();
    void refreshSettings();
    void refreshScreen();

    const Recorder& recorder() const { return m_recorder; }
    // The recorder is recording this meeting.
    bool isRecording(std::int64_t meetingID) const;

    RecorderStatus recorderStatus() const;
    qint64 recordingMeetingID() const;
    QDateTime recordingSince() const { return m_recorder.since; }
    QString recorderMessage() const { return m_recorder.message; }
    bool ambient() const { return m_recorder.ambient; }
    bool stopping() const { return m_recorder.stopping; }
    int segmentsStored() const { return m_recorder.segmentsStored; }
    bool isMeetingRecording() const;
    bool audioMemoryActive() const;
    ImportStatus importStatus() const;
    QString importName() const { return m_import.name; }
    double importProgress() const { return m_import.progress; }
    QString importMessage() const { return m_import.message; }
    QString liveLanguage() const;
    bool showsPanel() const;
    bool keepMeetingAudio() const { return m_keepMeetingAudio; }
    bool ambientAudio() const { return m_ambientAudio; }
    void setAmbientAudio(bool on);
    QString screenPhase() const { return m_screenPhase; }
    QString recordScreenShortcut() const { return m_recordScreenShortcut; }
    bool canImport() const { return bool(m_hooks.chooseRecording); }
    bool canRecordScreen() const { return bool(m_hooks.toggleScreenRecording); }

    Q_INVOKABLE void toggleMeetingRecording();
    // Stops the meeting, turning the audio memory off first when it runs.
    Q_INVOKABLE void stopMeeting();
    Q_INVOKABLE void chooseRecording();
    Q_INVOKABLE void setLiveLanguage(const QString& code); // "": off
    Q_INVOKABLE void setShowsPanel(bool on);
    Q_INVOKABLE void toggleScreenRecording();

signals:
    void recorderChanged();
    void importerChanged();
    void liveChanged();
    void settingsChanged();
    void screenChanged();

private:
    Hooks m_hooks;
    QPointer<LiveTranslator> m_live;
    Recorder m_recorder;
    Import m_import;
    bool m_keepMeetingAudio = false;
    bool m_ambientAudio = false;
    QString m_screenPhase = QStringLiteral("idle");
    QString m_recordScreenShortcut;
};

} // namespace tavrik
