#pragma once

#include "meetings/audio/MeetingAudioPlayer.h"

#include "common/Clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace tavrik {

class AudioOutput;
class AudioPlayback;
class MeetingAudioDecoder;

// Plays a meeting's stored audio file, sealed or plain. A load reads the
// file in one piece, opens it with the segment cipher bound to the meeting
// (SegmentCipher::meetingAudioID) and reads the recording's index, all off
// the main thread; the decrypted bytes then stay in memory and are decoded
// only as they are played, so no plain copy of a sealed file reaches the
// disk. Playback goes to an AudioPlayback output while playing and is
// dropped on pause; the position is what the output reports as heard.
//
// Observable: each property's signal fires when its value changes, on the
// main thread. Progress is sampled every 250 ms on the clock while playing;
// the end of the audio turns isPlaying off within one sample, with the
// position back at the start. While it plays, ownPlayback marks the sound
// as Tavrik's own so the system-audio input does not record it.
//
// Main thread only.
class SealedMeetingAudioPlayer final : public QObject, public MeetingAudioPlayer {
    Q_OBJECT

public:
    // Runs a load's file work; empty: the shared thread pool. Tests pass one
    // that runs it at once.
    using Runner = std::function<void(std::function<void()>)>;

    static constexpr std::chrono::milliseconds kTickInterval{250};
    // A seek never lands in the last 50 ms of the audio.
    static constexpr double kEndMargin = 0.05;
    static QString readErrorText() { return QStringLiteral("The audio could not be read."); }
    static QString playErrorText() { return QStringLiteral("This recording cannot be played."); }

    // `playback` may be shared with other players. When `meetingsFolder` is
    // given, a load looks the file up there by its name alone, so a store
    // moved or restored elsewhere still finds its audio and a row never
    // leads to a file outside the folder.
    SealedMeetingAudioPlayer(std::shared_ptr<AudioPlayback> playback, Clock& clock, QString meetingsFolder = {}, Runner runner = {},
                             QObject* parent = nullptr);
    ~SealedMeetingAudioPlayer() override;
    // The folder is known once storage has opened; later loads look there.
    void setMeetingsFolder(const QString& folder) { m_meetingsFolder = folder; }

    std::optional<std::int64_t> meetingID() const override { return m_meetingID; }
    bool isPlaying() const override { return m_isPlaying; }
    double currentTime() const override { return m_currentTime; }
    double duration() const override { return m_duration; }
    bool loading() const override { return m_loading; }
    std::optional<QString> error() const override { return m_error; }

    void load(std::int64_t meetingID, const QString& path, const std::optional<SegmentCipher>& cipher) override;
    void seek(double seconds) override;
    void togglePlay() override;
    void stop() override;

signals:
    void meetingIDChanged();
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void loadingChanged();
    void errorChanged();

private:
    struct Loaded;
    static Loaded read(std::int64_t meetingID, const QString& path, const std::optional<SegmentCipher>& cipher);
    void apply(std::int64_t meetingID, Loaded loaded);

    bool startOutput();
    void stopOutput();
    void startTicker();
    void tick();
    std::int64_t heardFrame() const;
    double secondsOf(std::int64_t frame) const;

    void setMeetingID(std::optional<std::int64_t> value);
    void setIsPlaying(bool value);
    void setCurrentTime(double value);
    void setDuration(double value);
    void setLoading(bool value);
    void setError(std::optional<QString> value);

    std::shared_ptr<AudioPlayback> m_playback;
    Clock& m_clock;
    QString m_meetingsFolder;
    Runner m_runner;

    std::optional<std::int64_t> m_meetingID;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_loading = false;
    std::optional<QString> m_error;

    // Shared with the output's source while one plays; only one of the two
    // uses it at a time (the output exists only while playing).
    std::shared_ptr<MeetingAudioDecoder> m_decoder;
    std::unique_ptr<AudioOutput> m_output;
    std::int64_t m_outputStart = 0; // frame at which the output began
    std::int64_t m_position = 0; // frame to resume from while no output plays
    bool m_markedOwnPlayback = false;
    TimerHandle m_ticker;
};

} // namespace tavrik
