#pragma once

#include "common/Cancellation.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class AudioFiles;
class Clock;
class Database;
class ResourceGovernor;
class TranscriptionChannel;
struct MeetingPackage;

// What an import asks of the channel that transcribes its recording: the
// built-in engine's channel named "others", writing diarized transcript
// lines of `meetingID` dated from `bufferStart`, not live, with no audio
// writer and no segment or partial callbacks.
struct ImportChannelRequest {
    std::shared_ptr<Database> database;
    std::int64_t meetingID = 0;
    QDateTime bufferStart; // the meeting's start, so lines are dated from the start of the recording
    QString language;
    bool diarize = true;
    int accumulatorSeconds = 600;
    double speakerThreshold = 0.82;
    int maxSpeakers = 6;
};

struct ImportChannel {
    std::shared_ptr<TranscriptionChannel> channel; // null: none could be made
    // Chunks handed to recognition and not yet done. The reading waits while
    // more than one is, so memory stays bounded however fast the file reads;
    // null never waits.
    std::function<int()> inFlight;
};

// Made by the speech side; the import only feeds the channel, then calls
// finish() and whenIdle().
using ImportChannelFactory = std::function<ImportChannel(const ImportChannelRequest&)>;

// Turns an audio or movie file into a meeting with a transcript.
//
// One import: importRecording() (a file opened with the application or
// delivered by the phone inbox) or chooseRecording() (the meetings window's
// button) starts a worker on a background thread. The worker opens the
// file's sound, reads its meeting package, skips a phone recording that
// already became a meeting, inserts the meeting row, feeds the sound one
// second at a time to a transcription channel, waits for the channel, drops
// a meeting in which nothing was recognised, and stores the title, template
// and notes. Progress and the outcome come back to the main thread.
//
// One import at a time: a run is recorded apart from the status shown, so a
// message that replaces the progress (another file refused) neither lets a
// second import start nor releases the resource governor's `importing`
// reason before the run has ended.
//
// Main thread, except readPackage() and runImport().
class MeetingImporter : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class State { idle, importing, failed };
        State state = State::idle;
        QString name; // importing: the file's name without its extension
        double progress = 0; // importing: the share of the sound read, 0 to 1
        QString message; // failed

        static Status idle() { return {}; }
        static Status importing(QString name, double progress) { return {State::importing, std::move(name), progress, {}}; }
        static Status failed(QString message) { return {State::failed, {}, 0, std::move(message)}; }
        bool isImporting() const { return state == State::importing; }
        bool operator==(const Status&) const = default;
    };

    struct Outcome {
        enum class Kind { success, alreadyImported, failure };
        Kind kind = Kind::failure;
        std::int64_t meetingID = 0; // success, alreadyImported
        bool userTitle = false; // success: the title came from the package
        QString message; // failure

        static Outcome success(std::int64_t id, bool userTitle) { return {Kind::success, id, userTitle, {}}; }
        static Outcome alreadyImported(std::int64_t id) { return {Kind::alreadyImported, id, false, {}}; }
        static Outcome failure(QString message) { return {Kind::failure, 0, false, std::move(message)}; }
    };

    struct Options {
        AudioFiles* audioFiles = nullptr; // null: FFmpeg
        ResourceGovernor* governor = nullptr; // null: the shared one
        Clock* clock = nullptr; // null: the system clock
        std::function<void(std::function<void()>)> runner; // null: the shared thread pool
    };

    // What the application provides; each may stay empty.
    struct Hooks {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        std::function<bool()> speechModelInstalled;
        // The language an imported meeting is stored with, read as each
        // import starts; null stores "auto".
        std::function<QString()> meetingLanguage;
        ImportChannelFactory makeChannel;
        // Asks the person for a recording (the application's open-file
        // dialog); null: nothing can be chosen.
        std::function<std::optional<QString>()> chooseFile;
        // The windows.
        std::function<void()> showMeetings; // the home window on its meetings section
        std::function<void()> reloadMeetings;
        std::function<void(std::int64_t meetingID)> showMeeting;
        // The application state's end of a meeting, which summarises it.
        std::function<void(std::int64_t meetingID, bool ambient, bool userTitle)> meetingEnded;
    };

    // One worker's inputs.
    struct Run {
        QString path;
        QString name;
        QString language;
        std::shared_ptr<Database> database;
        AudioFiles* audioFiles = nullptr;
        Clock* clock = nullptr;
        ImportChannelFactory makeChannel;
        Cancellation cancellation;
        std::function<void(const QString& name, double progress)> reportProgress; // may be null
    };

    static constexpr const char* kAutoLanguage = "auto";
    static constexpr const char* kNoModelMessage =
        "Importing needs the meeting transcription model. Download it in Settings \u2192 Models.";
    static constexpr const char* kBusyMessage = "Another recording is being imported. Open this one again when it is done.";
    static constexpr const char* kNoAudioMessage = "This file has no audio Tavrik can read. Try an .m4a, .mp3, .wav or .mov file.";
    static constexpr const char* kNotCreatedMessage = "The meeting could not be created.";
    static constexpr const char* kNoSpeechMessage = "No speech was found in this recording.";
    static constexpr const char* kChooseMessage = "Choose a recording to transcribe on this computer";
    // What the dialog offers: the kinds of file the reader takes, and the phone's own.
    static constexpr const char* kDialogFilter = "Recordings (*.m4a *.tavrik *.mp3 *.wav *.mov *.mp4 *.m4v *.aac *.flac *.ogg *.oga "
                                                 "*.opus *.webm *.mkv *.mka *.3gp)";
    static constexpr double kFinishTimeoutSeconds = 120;

    MeetingImporter(); // FFmpeg, the shared governor, the system clock, the shared pool
    explicit MeetingImporter(Options options, QObject* parent = nullptr);
    ~MeetingImporter() override;

    static MeetingImporter& shared();

    void setHooks(Hooks hooks);

    // A file opened with the application or found by the phone inbox.
    void importRecording(const QString& path);
    // The meetings window's import button.
    void chooseRecording();

    const Status& status() const { return m_status; }
    // True from the start of a run until its outcome has been applied.
    bool isRunning() const { return m_running; }

    // The first meeting package among the file's metadata items, the file
    // read as MPEG-4 whatever its name; nothing when none decodes. Blocking;
    // any thread.
    static std::optional<MeetingPackage> readPackage(const QString& path);
    static std::optional<MeetingPackage> readPackage(const QString& path, AudioFiles& files);

    // The worker. Blocking; off the main thread.
    static Outcome runImport(const Run& run);

signals:
    void statusChanged();

private:
    bool speechModelAvailable() const;
    void startImport(const QString& path);
    void reportProgress(const QString& name, double progress);
    void applyOutcome(const Outcome& outcome);
    void setStatus(Status status);

    Options m_options;
    Hooks m_hooks;
    Status m_status;
    bool m_running = false;
    Cancellation m_cancellation; // ends the reading of a run still going when the importer goes
};

} // namespace tavrik
