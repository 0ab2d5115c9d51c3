#pragma once

#include "common/Cancellation.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class SegmentLoader;

// Pictures out of one segment movie, plain on disk or decrypted in memory.
// A picture for time t is the first frame at or after t, and no later than
// t + kToleranceAfter; never an earlier frame. Frames asked for in rising
// order within one group of pictures are decoded onward without seeking back.
//
// Pictures are cropped to the segment's recorded size (the movie pads odd
// sizes) and, with a maximum size, scaled down to fit it, keeping the aspect.
// One decoder serves one request at a time; callers on several threads wait
// for each other.
class SegmentDecoder {
public:
    static constexpr double kToleranceAfter = 0.5; // seconds

    // Where frames and pictures are written. Fresh memory is faulted in page
    // by page, which costs more than decoding, so blocks freed by earlier
    // decoders and pictures are reused. `fresh` keeps FFmpeg's own buffers
    // and maps each picture anew, to check that the pixels are the same.
    enum class Memory { reused, fresh };

    // Nothing when the movie cannot be read.
    static std::unique_ptr<SegmentDecoder> openFile(const QString& path, QSize recordedSize, std::optional<QSize> maximumSize,
                                                    Memory memory = Memory::reused);
    static std::unique_ptr<SegmentDecoder> openLoader(const SegmentLoader& loader, std::int64_t segmentID, QSize recordedSize,
                                                      std::optional<QSize> maximumSize, Memory memory = Memory::reused);
    ~SegmentDecoder();
    SegmentDecoder(const SegmentDecoder&) = delete;
    SegmentDecoder& operator=(const SegmentDecoder&) = delete;

    // Nothing when no frame lies within the tolerance or decoding fails, and
    // nothing once `cancellation` is cancelled: it is checked between frames,
    // and the decoder stays where it stopped, ready to decode on.
    std::optional<QImage> frameAt(double seconds, const Cancellation& cancellation = {});

    // The size of the pictures it gives.
    static QSize fitted(QSize size, std::optional<QSize> maximumSize);

    // Gives back the kept spare decoders and the idle frame and picture
    // blocks, for when no one scrubs: a tray program should not sit on a
    // hundred megabytes of decode memory after Rewind closes.
    static void releaseIdleMemory();

private:
    struct Impl;
    explicit SegmentDecoder(std::unique_ptr<Impl> impl);

    std::mutex m_mutex;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
