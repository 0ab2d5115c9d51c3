#pragma once

#include "storage/SegmentCipher.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tavrik {

// The player of one meeting's stored audio, as the meetings window and
// Rewind use it: load a meeting's file, then play, pause, seek and read the
// progress. SealedMeetingAudioPlayer is the real one; a view without one
// holds an EmptyMeetingAudioPlayer, which loads nothing and never plays.
//
// Main thread only.
class MeetingAudioPlayer {
public:
    virtual ~MeetingAudioPlayer() = default;

    virtual std::optional<std::int64_t> meetingID() const = 0; // loaded or loading
    virtual bool isPlaying() const = 0;
    virtual double currentTime() const = 0; // seconds from the start of the audio
    virtual double duration() const = 0; // 0 until a recording is open
    virtual bool loading() const = 0;
    virtual std::optional<QString> error() const = 0;

    // Stops first, then reads the file in the background; returns at once.
    virtual void load(std::int64_t meetingID, const QString& path, const std::optional<SegmentCipher>& cipher) = 0;
    virtual void seek(double seconds) = 0;
    virtual void togglePlay() = 0;
    // Drops the recording; safe when nothing plays.
    virtual void stop() = 0;
};

// Remembers which meeting was asked for and nothing else: no recording ever
// opens, so `duration` stays 0.
class EmptyMeetingAudioPlayer final : public MeetingAudioPlayer {
public:
    std::optional<std::int64_t> meetingID() const override { return m_meetingID; }
    bool isPlaying() const override { return false; }
    double currentTime() const override { return 0; }
    double duration() const override { return 0; }
    bool loading() const override { return false; }
    std::optional<QString> error() const override { return std::nullopt; }
    void load(std::int64_t meetingID, const QString&, const std::optional<SegmentCipher>&) override { m_meetingID = meetingID; }
    void seek(double) override {}
    void togglePlay() override {}
    void stop() override { m_meetingID.reset(); }

private:
    std::optional<std::int64_t> m_meetingID;
};

} // namespace tavrik
