#pragma once

// Owners for FFmpeg's sound helpers: the resampler (libswresample) and the
// sample FIFO. Include only from .cpp files of libraries that link both.

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace tavrik::ffmpeg {

struct FreeAudio {
    void operator()(SwrContext* p) const { swr_free(&p); }
    void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};

using Resampler = std::unique_ptr<SwrContext, FreeAudio>;
using AudioFifo = std::unique_ptr<AVAudioFifo, FreeAudio>;

} // namespace tavrik::ffmpeg
