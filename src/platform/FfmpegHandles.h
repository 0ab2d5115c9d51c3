#pragma once

// Owners for the FFmpeg objects of the screen source's scaler, the segment
// encoder and decoder and the segment loader. Include only from .cpp files:
// every library that uses them links FFmpeg privately.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace tavrik::ffmpeg {

struct Free {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
    void operator()(AVFrame* p) const { av_frame_free(&p); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(SwsContext* p) const { sws_freeContext(p); }
    void operator()(AVDictionary* p) const { av_dict_free(&p); }
    // avio may replace the buffer it was given, so the current one is freed.
    void operator()(AVIOContext* p) const
    {
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
};

// A demuxer opened with avformat_open_input.
struct CloseInput {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};

// A muxer from avformat_alloc_output_context2; custom I/O stays with its owner.
struct FreeOutput {
    void operator()(AVFormatContext* p) const { avformat_free_context(p); }
};

using CodecContext = std::unique_ptr<AVCodecContext, Free>;
using Frame = std::unique_ptr<AVFrame, Free>;
using Packet = std::unique_ptr<AVPacket, Free>;
using Scaler = std::unique_ptr<SwsContext, Free>;
using Dictionary = std::unique_ptr<AVDictionary, Free>;
using IoContext = std::unique_ptr<AVIOContext, Free>;
using InputFormat = std::unique_ptr<AVFormatContext, CloseInput>;
using OutputFormat = std::unique_ptr<AVFormatContext, FreeOutput>;

inline std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace tavrik::ffmpeg
