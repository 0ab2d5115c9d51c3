#pragma once

#include "platform/audio/PcmBuffer.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tavrik {

// A file that could not be read further.
class AudioFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One audio file opened for reading from its start, in its processing
// format: 32-bit float, interleaved, at the file's own sample rate and
// channel count. One owner, one thread at a time.
class AudioFileReader {
public:
    virtual ~AudioFileReader() = default;

    virtual PcmFormat processingFormat() const = 0;
    // Frames, as the file declares them; 0 when it does not say. Exact once
    // read() has reached the end (some containers only estimate).
    virtual std::int64_t length() const = 0;
    // Frames handed out so far.
    virtual std::int64_t framePosition() const = 0;
    // Up to `maxFrames` frames; an empty buffer at the end. Throws
    // AudioFileError when the file cannot be read further; what was read
    // before stays valid.
    virtual PcmBuffer read(std::int64_t maxFrames) = 0;
};

// Audio and movie files from outside: their sound and their metadata.
// Any thread; each call stands alone.
class AudioFiles {
public:
    // The one content type a caller may impose on a file: read it as MPEG-4
    // whatever its name says.
    static constexpr const char* kMpeg4Audio = "audio/mp4";

    virtual ~AudioFiles() = default;

    // Nothing when the file is not an audio or movie file of a known kind,
    // or has no sound that decodes.
    virtual std::unique_ptr<AudioFileReader> openForReading(const QString& path) = 0;

    // The string values of the file's metadata items, the container's first,
    // then each stream's, each in the file's order. Nothing when the file
    // cannot be read as `contentType` (kMpeg4Audio, or empty to go by its
    // content).
    virtual std::optional<QStringList> metadata(const QString& path, const QString& contentType) = 0;
};

} // namespace tavrik
