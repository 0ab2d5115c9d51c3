#pragma once

#include "platform/audio/PcmBuffer.h"
#include "platform/desktop/RecordingSource.h"
#include "storage/FileOps.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tavrik {

// The raw movie of one screen recording: H.264 (libx264, High profile,
// preset veryfast, at most 60 frames between key frames) from the frames of
// the capture, and each recorded sound as its own AAC track: the system's
// sound 48 kHz stereo at 128 kbit/s, the microphone 48 kHz mono at 96 kbit/s.
// Written as a QuickTime movie into a file the caller opened.
//
// Frames and sound arrive on their producers' threads and are handed to one
// encoder thread ("com.tavrik.Tavrik.recorder.writer") through a short
// queue; when the encoder is behind, the oldest waiting frame is dropped
// rather than making the capture wait. Encoding and writing happen on that
// thread only.
//
// Time: the movie's timeline starts at the first frame; each frame sits at
// its grab time after it, and a frame not later than the one before is
// dropped. Sound is placed by the time it was heard: what was heard before
// the first frame is cut off, a source that went quiet (delivered nothing)
// is filled with silence so its track stays in step with the video, and
// sound that would overlap what a track already holds is trimmed. Small
// differences (the jitter of delivery) are not corrected: the samples run on
// back to back. While Tavrik's own player plays, the system track records
// silence (ownPlayback).
class RecordingWriter {
public:
    enum class Track { system, microphone };

    struct Config {
        int width = 0; // even
        int height = 0; // even
        bool systemAudio = false;
        bool microphone = false;
    };

    // What the benchmarks and the tests read.
    // Once finished, framesOffered = framesWritten + framesDropped.
    struct Counts {
        std::uint64_t framesOffered = 0;
        std::uint64_t framesWritten = 0; // taken by the encoder
        std::uint64_t framesDropped = 0; // queue full, wrong size, out of order, or after a write failure
        // From appendVideo to the encoder taking the frame, over the last
        // frames (95th percentile).
        std::chrono::microseconds encodeDelayP95{0};
    };

    static constexpr int kSystemSampleRate = 48'000;
    static constexpr int kSystemChannels = 2;
    static constexpr int kSystemBitRate = 128'000;
    static constexpr int kMicrophoneSampleRate = 48'000;
    static constexpr int kMicrophoneChannels = 1;
    static constexpr int kMicrophoneBitRate = 96'000;
    static constexpr int kMaxKeyFrameInterval = 60;

    // The sound formats the recorder asks the audio inputs for.
    static constexpr PcmFormat kSystemFormat{SampleFormat::Float32, kSystemSampleRate, kSystemChannels};
    static constexpr PcmFormat kMicrophoneFormat{SampleFormat::Float32, kMicrophoneSampleRate, kMicrophoneChannels};

    // width × height × 3 bit/s, within 2,500,000 and 8,000,000.
    static std::int64_t videoBitRate(int width, int height);

    // Writes into `file` (kept open, written through our own descriptor);
    // `path` names it for the result. Throws RecorderError when the encoders
    // cannot be made.
    RecordingWriter(fileops::Fd file, QString path, const Config& config);
    ~RecordingWriter();

    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Any thread. A frame of another size than the writer's is dropped.
    void appendVideo(const RecordingFramePtr& frame);
    // Any thread; buffers in the track's format. `time` is when the buffer's
    // last frame was heard; by default the moment of the call.
    void appendAudio(Track track, const PcmBuffer& buffer, std::optional<std::chrono::steady_clock::time_point> time = std::nullopt);

    // Once, after the capture and the sound inputs have stopped: drains the
    // queue, ends the tracks and completes the file. Returns its path.
    // Throws RecorderError: 2 "Nothing was recorded." when no frame was
    // written (the file is then removed), 3 when the movie did not complete.
    QString finish();

    Counts counts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
