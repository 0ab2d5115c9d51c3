#pragma once

#include "database/RecordingRecord.h"
#include "recorder/ScreenRecorder.h"
#include "ui/sharing/LibraryShareModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;
class FileManager;
class RecordingsModel;
class ShareService;

// Asks where to save a copy, given the proposed file name; the chosen path,
// or nothing when the person cancelled.
using RecordingSaveDialog = std::function<std::optional<QString>(const QString& proposedName)>;
// A save dialog limited to MPEG-4 movies, in the home folder. Main thread.
RecordingSaveDialog recordingSaveDialog();

// The content of the recorder's result window: what the recorder has just
// made (or the recording the recordings page opened), or why it failed. The
// window makes a fresh model each time it is shown, so nothing of one
// recording leaks into the next; while open it follows the recorder's phase.
//
// The title is written (trimmed) on every change and the list reloaded;
// Return also renames an uploaded item on the sharing service, as typed.
// "Save as…" copies through a temporary file beside the target and renames
// it over the target, so a failed copy leaves the old file; the recording's
// own file is refused as a target. Main thread.
class RecordingResultModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the recorder's result window")
    Q_PROPERTY(State state READ state NOTIFY shownChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY shownChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY shownChanged) // the movie; empty: no player
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString infoText READ infoText NOTIFY shownChanged) // "1:05 · 2.3 MB"
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged) // "": none
    Q_PROPERTY(bool confirmDelete READ confirmDelete WRITE setConfirmDelete NOTIFY confirmDeleteChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY shownChanged)
    Q_PROPERTY(bool canSaveCopy READ canSaveCopy CONSTANT)
    Q_PROPERTY(bool canReveal READ canReveal CONSTANT)
    Q_PROPERTY(LibraryShareModel* sharePanel READ sharePanel NOTIFY shownChanged) // null: hidden
    // Whether the player gets a sound output: without a sound server making
    // one only fills the journal with failed connections.
    Q_PROPERTY(bool soundAvailable READ soundAvailable NOTIFY soundAvailableChanged)

public:
    // QML reads only capitalised enum keys.
    enum class State { Busy, Done, Failed };
    Q_ENUM(State)

    struct Services {
        ScreenRecorder* recorder = nullptr; // followed when set
        RecordingsModel* recordings = nullptr; // required; outlives the model
        std::function<Database*()> database; // none while storage is not open
        ShareService* share = nullptr; // none: no share panel
        LibraryShareModel::Services sharePanel; // its service is `share`
        std::shared_ptr<FileManager> fileManager; // none: "Show in Folder" hidden
        RecordingSaveDialog askSavePath; // none: "Save as…" hidden
        std::function<void()> closeWindow;
        // Asynchronous: whether a sound server can play the sound; the answer
        // comes on the main thread. Unset: one can.
        std::function<void(std::function<void(bool)>)> soundOutput;
    };

    static inline const QString kCopyProblemTitle = QStringLiteral("The copy was not saved.");
    static inline const QString kOntoItself = QStringLiteral("That is the recording itself.");

    explicit RecordingResultModel(Services services, QObject* parent = nullptr);
    ~RecordingResultModel() override;

    // What the window shows: the recorder's phase with its record or failure.
    void show(ScreenRecorder::Phase phase, const std::optional<RecordingRecord>& record, const QString& failure);

    State state() const { return m_state; }
    QString failure() const { return m_failure; }
    const std::optional<RecordingRecord>& record() const { return m_record; }
    QUrl source() const;
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString infoText() const;
    QString problem() const { return m_problem; }
    bool soundAvailable() const { return m_soundAvailable; }
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool shown);
    QString deleteMessage() const;
    bool canSaveCopy() const { return bool(m_services.askSavePath); }
    bool canReveal() const { return m_services.fileManager != nullptr; }
    LibraryShareModel* sharePanel() const { return m_panel; }

    // Return in the title field: saves it, then renames the uploaded item.
    Q_INVOKABLE void submitTitle();
    Q_INVOKABLE void saveCopy();
    // The copy itself; false (and `problem` set) when it was not saved.
    bool saveCopyTo(const QString& target);
    Q_INVOKABLE void reveal();
    // The confirmation's Delete: removes the recording, then closes the window.
    Q_INVOKABLE void deleteRecording();
    Q_INVOKABLE void close();
    // The player plays or stopped: the recorder's system sound leaves our
    // own playback out while it plays.
    Q_INVOKABLE void setPlaying(bool playing);

signals:
    void soundAvailableChanged();
    void shownChanged();
    void titleChanged();
    void problemChanged();
    void confirmDeleteChanged();

private:
    void follow();
    void saveTitle();
    void makePanel();
    // The stored row after an upload or a removal (the phase's copy is not refreshed).
    void refreshRecord();
    QString file() const;
    void setProblem(const QString& problem);

    bool m_soundAvailable = true;
    Services m_services;
    State m_state = State::Busy;
    QString m_failure;
    std::optional<RecordingRecord> m_record;
    QString m_title;
    QString m_problem;
    bool m_confirmDelete = false;
    QPointer<LibraryShareModel> m_panel;
    bool m_playing = false;
};

} // namespace tavrik
