#pragma once

// The MPEG-4 audio muxer writing through a descriptor we opened ourselves, so
// the file's creation (owner-only, exclusive, never through a link) stays in
// our hands. Include only from .cpp files: it brings in FFmpeg.

#include "platform/FfmpegHandles.h"

#include <QString>

namespace tavrik::m4a {

// The I/O context over a descriptor and the "ipod" (m4a) muxer on it. The
// descriptor stays its owner's and must outlive this object; nothing is
// written on destruction.
class Output {
public:
    // `name` is the file's path, for FFmpeg's logs and its check of the
    // extension. Throws std::runtime_error when FFmpeg cannot set up the muxer.
    Output(int fd, const QString& name);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    AVFormatContext* format() const { return m_format.get(); }

    // Pushes what the I/O context holds to the descriptor; false when a write
    // failed, now or earlier.
    bool flush();

private:
    int m_fd = -1;
    ffmpeg::IoContext m_io;
    ffmpeg::OutputFormat m_format;
};

} // namespace tavrik::m4a
