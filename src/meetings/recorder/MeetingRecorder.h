#pragma once

#include "meetings/TranscriptionChannel.h"
#include "meetings/recorder/AudioRing.h"
#include "meetings/recorder/SpeakerSeparation.h"
#include "storage/SegmentCipher.h"
#include "storage/StoragePaths.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace tavrik {

class AudioCapture;
class AudioStream;
class Clock;
class Database;
class MeetingAudioWriter;
class SpeechRecognizer;

// The one object that records meetings. A start opens a meeting row, makes a
// transcription channel for the microphone ("you") and one for the system
// audio ("others"), writes the mixed audio file when keeping it is allowed
// and starts both inputs; a stop tears that down in a fixed order: inputs,
// channels (finished together, each bounded by kFinishTimeout), diagnostics,
// the row's end time, the sealed audio file, status idle. The end-of-meeting
// callback comes after that, once every channel is idle, so a line that was
// still being recognised when the timeout passed lands before the
// application decides whether the meeting had any speech.
//
// Two more modes share the object: the ambient audio memory (the microphone
// alone into one channel "others", no audio file, never marks the system
// busy) and the pre-roll (both sources held in 900 s rings while a call is
// suspected; replayed into a whisper meeting's channels when it starts, so
// its transcript begins before the user pressed record).
//
// Which engine transcribes is decided per start: the built-in whisper engine
// when the speech model is installed and a whisper channel factory is given,
// else the system's speech recogniser (none on Linux, so such a start fails
// with a sentence that points to the speech model).
//
// Main thread only. Operations return at once and run their blocking steps
// (database writes, input starts and stops, channel finishes, sealing) in the
// background, continuing on the main thread; `done` is called on the main
// thread when the operation has finished. Observers hear of a field only when
// its value changes. Audio flows from the inputs' threads straight into the
// channels, never through the main thread.
class MeetingRecorder : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class Kind { idle, starting, recording, failed };
        Kind kind = Kind::idle;
        std::int64_t meetingID = 0; // recording
        QDateTime since; // recording: the row's startedAt
        QString message; // failed: the sentence shown

        static Status idle() { return {}; }
        static Status starting() { return {Kind::starting, 0, {}, {}}; }
        static Status recording(std::int64_t meetingID, const QDateTime& since) { return {Kind::recording, meetingID, since, {}}; }
        static Status failed(const QString& message) { return {Kind::failed, 0, {}, message}; }
        // Same case and equal payloads.
        bool operator==(const Status& other) const;
    };

    struct WhisperChannelRequest {
        QString name;
        std::int64_t meetingID = 0;
        std::shared_ptr<Database> database;
        bool diarize = false;
        QDateTime start; // the first audio's date
    };
    using WhisperChannelFactory = std::function<std::shared_ptr<TranscriptionChannel>(const WhisperChannelRequest&)>;

    // Where meeting audio goes and how it is sealed.
    struct AudioStorage {
        StoragePaths paths;
        SegmentCipher cipher;
    };
    using AudioStorageProvider = std::function<std::optional<AudioStorage>()>;
    using MeetingEnded = std::function<void(std::int64_t meetingID, bool ambient)>;
    using Done = std::function<void()>;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // none: storage is not open
        QSettings* settings = nullptr; // reads "meetingTemplate", writes the diagnostics
        std::shared_ptr<AudioCapture> audio; // the microphone and the system audio
        std::shared_ptr<SpeechRecognizer> speechRecognizer; // the system's; none on Linux
        std::function<bool()> speechModelInstalled;
        WhisperChannelFactory makeWhisperChannel; // the built-in engine's channels
        SpeakerSeparationFactory makeSpeakerSeparation; // voices on a speech-framework channel
        std::function<void()> unloadWhisper; // after a meeting, not after the ambient memory
        std::function<void(bool busy)> setRecordingBusy; // the resource governor's "recording" reason
        Clock* clock = nullptr; // the process clock when none
        // Where blocking steps run; the shared pool when none.
        std::function<void(std::function<void()>)> background;
    };

    static constexpr double kPreRollSeconds = 900;
    static constexpr std::chrono::milliseconds kFinishTimeout{20'000};
    static constexpr QLatin1StringView kDiagnosticsKeyPrefix{"meetingDiagnostics."};
    static constexpr QLatin1StringView kTemplateKey{"meetingTemplate"};

    explicit MeetingRecorder(Services services, QObject* parent = nullptr);
    ~MeetingRecorder() override;

    const std::optional<QString>& language() const { return m_language; }
    const Status& status() const { return m_status; }
    std::int64_t segmentsStored() const { return m_segmentsStored; }
    const std::optional<QString>& lastText() const { return m_lastText; }
    const QMap<QString, QString>& partial() const { return m_partial; }
    bool microphoneGranted() const { return m_microphoneGranted; }
    // Without a microphone: whether no sound server answers at all (else it
    // has no input).
    bool soundServerMissing() const { return m_soundServerMissing; }
    // What a person is told while there is no microphone; empty while there is.
    QString microphoneProblem() const;
    bool speechGranted() const { return m_speechGranted; }
    bool audioAllowed() const { return m_audioAllowed; }
    void setAudioAllowed(bool allowed);
    void setAudioStorage(AudioStorageProvider provider) { m_audioStorage = std::move(provider); }
    void setOnMeetingEnded(MeetingEnded callback) { m_onMeetingEnded = std::move(callback); }
    bool ambient() const { return m_ambient; }
    bool stopping() const { return m_stopping; }
    bool usesWhisper() const { return m_usesWhisper; }
    bool holdsPreRoll() const { return m_preRoll.has_value(); }
    const std::optional<QDateTime>& preRollSince() const { return m_preRollSince; }

    // Does nothing while starting or recording. `language` is an identifier
    // such as "en-US"; `ambient` selects the ambient audio memory.
    void start(const QString& language, bool ambient, Done done = {});
    // Ends the running recording, or cleans up a half-started one (its row is
    // deleted, or ended when it already has lines). A call while a stop runs
    // starts nothing more; its `done` comes when that stop has finished.
    void stop(Done done = {});
    // A failure that no longer holds goes back to idle; nothing otherwise.
    void dismissFailure();
    // Begins holding the start of a call: only when idle or failed, with the
    // whisper engine usable and the microphone allowed.
    void startPreRoll(Done done = {});
    // Drops the held audio; stops the inputs only when no recording owns them.
    void stopPreRoll(Done done = {});

    // No desktop here asks for these permissions; the audio layer answers.
    // refresh reads them off the main thread and publishes them on it
    // (permissionsChanged); request reads them at once, for a start.
    void refreshPermissions();
    void requestPermissions();
    void requestMicrophoneAccess();

    // A channel of the engine chosen by the latest start.
    std::shared_ptr<TranscriptionChannel> makeChannel(const QString& name, std::int64_t meetingID, const QString& language,
                                                      std::shared_ptr<Database> database, bool diarize,
                                                      const std::optional<QDateTime>& firstAudio);

    // Finishes the writer and seals its file as <file>.enc, bound to the
    // meeting; the sealed path and size, or none (and no plain file left)
    // when the file is empty or cannot be sealed. Blocking; off the main
    // thread, after the inputs stopped and the channels finished.
    static std::optional<std::pair<QString, std::int64_t>> sealAudio(MeetingAudioWriter& writer, const SegmentCipher& cipher,
                                                                     std::int64_t meetingID);

signals:
    void languageChanged();
    void statusChanged();
    void segmentsStoredChanged();
    void lastTextChanged();
    void partialChanged();
    void permissionsChanged();
    void audioAllowedChanged();
    void ambientChanged();
    void stoppingChanged();
    void usesWhisperChanged();
    void preRollChanged();

private:
    void publishPermissions(bool microphone, bool serverMissing, bool speech);
    using Channels = std::vector<std::shared_ptr<TranscriptionChannel>>;
    struct PreRoll {
        std::shared_ptr<AudioRing> you;
        std::shared_ptr<AudioRing> others;
    };
    struct HeldAudio {
        std::optional<AudioRing::Held> you;
        std::optional<AudioRing::Held> others;
    };
    struct StartedInputs;

    // What the user is shown for a failed step.
    static QString errorSentence(const std::exception& error);
    bool whisperAvailable() const;
    bool isCurrent(std::uint64_t attempt) const { return attempt == m_attempt; }

    void openMeeting(std::uint64_t attempt, std::shared_ptr<Database> database, std::shared_ptr<HeldAudio> held, Done done);
    void openChannels(std::uint64_t attempt, std::shared_ptr<Database> database, std::int64_t meetingID, QDateTime startedAt,
                      std::shared_ptr<HeldAudio> held, Done done);
    void startMeetingInputs(std::uint64_t attempt, std::int64_t meetingID, QDateTime startedAt, Done done);
    void attachWriter(std::int64_t meetingID);
    void failStart(const QString& sentence, Done done);

    void teardown(Done done, Done afterIdle);
    void endTeardown(Done done);
    void storeDiagnostics(std::int64_t meetingID, const Channels& channels);

    // The inputs. `system` may be none (the ambient memory). When `wanted`
    // says no on return, what started is stopped again and `stale` runs.
    void startInputs(std::shared_ptr<TranscriptionChannel> microphone, std::shared_ptr<TranscriptionChannel> system,
                     std::function<bool()> wanted, std::function<void(std::optional<QString> failure)> then, Done stale);
    void stopInputs(Done then);

    // Blocking `work` off the main thread, then `then` on it (dropped when
    // this object is gone).
    void inBackground(std::function<void()> work, Done then);
    void finishAll(Channels channels, Done then);
    void whenAllIdle(Channels channels, std::function<void()> work, Done then);

    TranscriptionChannel::SegmentCallback segmentCallback();
    TranscriptionChannel::PartialCallback partialCallback(const QString& channelName);

    void setStatus(const Status& status);
    void setLanguage(const QString& language);
    void setPartial(const QMap<QString, QString>& partial);
    void setAmbient(bool ambient);
    void setStopping(bool stopping);
    void setUsesWhisper(bool usesWhisper);
    void setPreRoll(std::optional<PreRoll> preRoll, std::optional<QDateTime> since);

    Services m_services;
    Clock& m_clock;

    std::optional<QString> m_language;
    Status m_status;
    std::int64_t m_segmentsStored = 0;
    std::optional<QString> m_lastText;
    QMap<QString, QString> m_partial;
    bool m_microphoneGranted = true;
    bool m_soundServerMissing = false;
    bool m_speechGranted = true;
    AudioStorageProvider m_audioStorage;
    bool m_audioAllowed = true;
    MeetingEnded m_onMeetingEnded;
    std::shared_ptr<MeetingAudioWriter> m_audioWriter;
    std::unique_ptr<AudioStream> m_microphone;
    std::unique_ptr<AudioStream> m_systemAudio;
    Channels m_channels;
    std::optional<PreRoll> m_preRoll;
    std::optional<QDateTime> m_preRollSince;
    bool m_ambient = false;
    bool m_stopping = false;
    bool m_usesWhisper = false;

    // Bumped by every start and stop: a step of an older start finds it
    // changed and undoes only its own work.
    std::uint64_t m_attempt = 0;
    // The row a start inserted, until it records; a stop of a half-started
    // recording removes it.
    std::optional<std::int64_t> m_startingMeetingID;
    std::vector<Done> m_stopWaiters;
};

} // namespace tavrik
