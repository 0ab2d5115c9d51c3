#pragma once

// FFmpeg output through a descriptor we opened ourselves, so the file's
// creation (its mode, O_EXCL, O_NOFOLLOW) stays in our hands rather than
// avio_open's. Include only from .cpp files: it brings in FFmpeg.

#include "platform/FfmpegHandles.h"

namespace tavrik::ffmpeg {

// A writable, seekable I/O context over `*fd` with a `bufferSize`-byte
// buffer. The descriptor is read at each call, stays its owner's and must
// outlive the context. Throws std::bad_alloc.
IoContext descriptorOutput(int* fd, int bufferSize);

} // namespace tavrik::ffmpeg
