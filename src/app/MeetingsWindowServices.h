#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class AppSettings;
class AudioModel;
class Database;
class MeetingServices;
class MeetingsViewModel;
class SealedMeetingAudioPlayer;
class SegmentCipher;
class ShareService;
class WindowManager;
struct AppEnvironment;

// The home window's meetings and audio sections as the application runs
// them: the one meetings model, made once and kept for the process, over the
// open store, the segment cipher and the meeting audio folder, with the
// recorder, the importer, the live translator and the settings it shows; and
// the model of everything heard. The home window reloads the meetings model
// every time it shows that section. Main thread.
class MeetingsWindowServices final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AppEnvironment& environment;
        AppSettings& settings;
        WindowManager& windows;
        MeetingServices& meetings;
        std::function<std::shared_ptr<Database>()> database;
        std::function<std::optional<SegmentCipher>()> cipher;
        // Opens Rewind on a stretch of time.
        std::function<void(const QDateTime& start, const QDateTime& end)> showInRewind;
        // Copies the summaries to the notes folder after one is made again.
        std::function<void()> syncNotesFolder;
        // Publishes meeting pages; none: the meetings offer no page.
        ShareService* share = nullptr;
        // The screen recorder: its phase's name, the record-screen command and
        // its shortcut as shown; unset: the window offers no screen recording.
        std::function<QString()> screenPhase;
        std::function<void()> toggleScreenRecording;
        std::function<void()> openSharingSettings = {}; // none: the share panel names no place
    };
    explicit MeetingsWindowServices(Parts parts, QObject* parent = nullptr);
    ~MeetingsWindowServices() override;

    // Sealed meeting audio is read, and removed, in this folder only, once storage is open.
    void setMeetingsFolder(const QString& folder);

    MeetingsViewModel& model() const { return *m_model; }
    AudioModel& audioModel() const { return *m_audioModel; }
    // Reads the meetings again, then shows a meeting asked for meanwhile.
    void reload();
    // Shows the home window's meetings section on the meeting.
    void open(std::int64_t meetingID);

private:
    WindowManager& m_windows;
    QString m_meetingsFolder;
    std::optional<std::int64_t> m_pendingOpen;
    // Before the model, which holds it too.
    std::shared_ptr<SealedMeetingAudioPlayer> m_audio;
    std::unique_ptr<MeetingsViewModel> m_model;
    std::unique_ptr<AudioModel> m_audioModel;
};

} // namespace tavrik
