#pragma once

#include "app/AppPart.h"
#include "common/Clock.h"
#include "meetings/MeetingDetection.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class ActivityMonitor;
class AppIdentity;
class Database;
class EmbeddingServices;
class LiveTranslator;
class MeetingDetector;
class MeetingRecorder;
class SegmentCipher;
class SerialQueue;
class StoragePaths;
struct AppEnvironment;

// Meetings as the application runs them: the one recorder and the call
// detector, the once-a-second detection and ambient-audio steps (driven by
// the privacy loop), the user's start and stop, the answer to a call
// suggestion, and what follows the end of a recording (indexing, the
// "Around you" title of the ambient memory, the summary and its notice).
//
// Main thread. The sound-server and window probes and every database read or
// write run off it; a tick waits for its probes, and ticks never overlap.
class MeetingServices final : public QObject, public AppPart {
    Q_OBJECT
public:
    using Done = std::function<void()>;

    struct Parts {
        AppEnvironment& environment;
        AppSettings& settings;
        ActivityMonitor& monitor;
        EmbeddingServices& embeddings;
        std::function<std::shared_ptr<Database>()> database;
        std::function<std::optional<StoragePaths>()> paths;
        std::function<std::optional<SegmentCipher>()> cipher;
    };

    // A suggestion is not held again for this long after the user answered one.
    static constexpr std::int64_t kQuietAfterPromptSeconds = 900;
    // An ambient recording is closed and a new one opened after an hour.
    static constexpr std::int64_t kAmbientRotationSeconds = 3600;
    static constexpr QLatin1StringView kSummaryReadyTitle{"Meeting summary ready"};

    explicit MeetingServices(Parts parts, QObject* parent = nullptr);
    ~MeetingServices() override;

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    MeetingDetector& detector() const { return *m_detector; }
    MeetingRecorder& recorder() const { return *m_recorder; }
    // The live side panel's model: the meeting it follows, its translation,
    // and whether the panel shows.
    LiveTranslator& liveTranslator() const { return *m_live; }
    // A meeting (not the ambient memory) is recording or starting.
    bool isMeetingRecording() const;
    // Why audio memory cannot listen now, switched on or not (no microphone,
    // nothing to transcribe with); empty when it can.
    QString audioMemoryProblem() const;

    // One pass of the privacy loop's meeting steps: the pre-roll and ambient
    // rules, and a detection unless the previous one still runs.
    void tick(bool accessibilityTrusted);
    // One detection and the pre-roll rule after it; `done` always runs.
    void detectMeeting(bool accessibilityTrusted, Done done = {});
    void updatePreRoll(const QDateTime& now, Done done = {});
    void updateAmbientAudio(const QDateTime& now, Done done = {});

    // Starts a meeting recording, ending a running ambient one first.
    void toggleMeetingRecording(Done done = {});
    void stopMeetingRecording(Done done = {});
    // Quitting: stops a running or starting recording (and the pre-roll) and
    // spins a nested event loop until its lines and sealed audio are stored.
    void stopRecordingForQuit();
    // The user's answer to a call suggestion (notification or panel).
    void answerSuggestion(bool record);

    // After a recording ended or a recording was imported.
    void meetingEnded(std::int64_t meetingID, bool ambient, bool keepTitle);
    // "Around you · 09:58–10:58" in the user's time format.
    static QString ambientTitle(const QDateTime& start, const QDateTime& end, const QLocale& locale);

signals:
    // A summary was stored (tests and the meetings list).
    void summaryStored(std::int64_t meetingID);
    // A non-ambient meeting's summary step is over: stored, failed, or
    // skipped (summaries off, no model, nothing said). Its agents run now.
    void summaryStepDone(std::int64_t meetingID);

private:
    // With `onlyChanges`, an answer that cannot change the detector (no call
    // under way, none heard) never comes back, and `done` does not run.
    void detect(bool accessibilityTrusted, bool onlyChanges, Done done);
    void detected(MeetingDetection::Signals snapshot, Done done);
    // A recording in `language` would have a transcriber.
    bool canTranscribe(const QString& language) const;
    // What a start checks before it opens anything, as last read.
    struct StartNeeds {
        bool microphone = true;
        bool transcriber = true;
        bool store = true;
        bool all() const { return microphone && transcriber && store; }
    };
    StartNeeds startNeeds() const;
    bool ambientWanted(const QDateTime& now) const;
    // A failed start is told until it no longer holds: one for want of a
    // need goes once that need is met (its sentence names it), the audio
    // memory's own once the memory is no longer wanted; any other waits for
    // the next start.
    void statusDidChange();
    void dropStaleFailure();
    void closeOutMeeting(const std::shared_ptr<Database>& database, std::int64_t meetingID, bool keepTitle);
    // Re-checks the side panel shortly after a start or stop begins, so it
    // shows "busy" while the recorder works.
    void nudgePanel();
    void syncPanel();

    AppEnvironment& m_environment;
    AppSettings& m_settings;
    ActivityMonitor& m_monitor;
    EmbeddingServices& m_embeddings;
    std::function<std::shared_ptr<Database>()> m_database;
    std::unique_ptr<MeetingDetector> m_detector;
    std::unique_ptr<SerialQueue> m_probeQueue;
    // Names of apps from their desktop files, read once rather than every tick.
    std::unique_ptr<AppIdentity> m_identity;
    bool m_ticking = false;
    bool m_ambientBusy = false;
    bool m_preRollBusy = false;
    std::optional<StartNeeds> m_failedNeeds; // what was missing when the start failed for want
    TimerHandle m_panelNudge;
    // Outlives the recorder: a stop during teardown still ends its meeting.
    std::unique_ptr<LiveTranslator> m_live;
    // Last: its stop may call back into the members above.
    std::unique_ptr<MeetingRecorder> m_recorder;
};

} // namespace tavrik
