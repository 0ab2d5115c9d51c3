#pragma once

#include "platform/desktop/PixelBuffer.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace tavrik {

// Writes one segment movie: a QuickTime file with one HEVC track from x265,
// frame times at timescale 600, no frame reordering, a key frame at least every
// 30 frames, and a movie fragment every 10 s of media time, so a run that dies
// leaves a file that plays up to its last complete fragment.
//
// Frames are BGRA (or ARGB) pictures of the size given at creation, converted to
// YUV 4:2:0 (BT.709, limited range) and padded by repeating the last column and
// row to even sizes, which 4:2:0 needs; readers crop the padding away again.
//
// The file is created owner-only and must not exist yet. Not thread-safe: one
// thread at a time, which may change between calls.
class SegmentEncoder {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // x265 at its fastest preset, one worker thread and one frame thread: the
    // measured way to stay under about 40 ms of CPU per 1080p frame. CRF 30
    // keeps text readable (OCR of the decoded frames matches the source).
    struct Settings {
        int crf = 30;
        const char* preset = "ultrafast";
        int poolThreads = 1;
        int keyFrameInterval = 30;
        int timescale = 600;
        std::int64_t fragmentMicroseconds = 10'000'000;
        // Further x265 parameters, "name=value" joined by ':' (benchmarks).
        const char* extraParams = "";
    };

    // Throws Error when the file cannot be created or the encoder or muxer
    // refuses the settings.
    SegmentEncoder(const QString& path, int width, int height, const Settings& settings);
    SegmentEncoder(const QString& path, int width, int height);
    ~SegmentEncoder(); // without finish(): closes the file as it stands
    SegmentEncoder(const SegmentEncoder&) = delete;
    SegmentEncoder& operator=(const SegmentEncoder&) = delete;

    int width() const;
    int height() const;

    // `time` in ticks of the timescale, strictly greater than the last one.
    // Throws Error for a picture of another size or format, or when encoding
    // or writing fails.
    void append(const PixelBuffer& picture, std::int64_t time);

    // Drains the encoder and lets go of it while the file stays open: a still
    // screen adds no picture for a while. The next append() starts another
    // encoder, whose first picture is a key frame. Throws Error.
    void rest();

    // Drains the encoder, writes the end of the movie and closes the file.
    // Throws Error; the file is closed either way. Later calls do nothing.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
