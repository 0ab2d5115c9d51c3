#include "capture/SegmentEncoder.h"

#include "platform/FfmpegFileIo.h"
#include "platform/FfmpegHandles.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tavrik {

namespace {

constexpr int kIoBufferSize = 256 * 1024;

[[noreturn]] void fail(const std::string& what, int code)
{
    throw SegmentEncoder::Error(what + ": " + ffmpeg::errorText(code));
}

AVPixelFormat sourceFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::bgra:
        return AV_PIX_FMT_BGRA;
    case PixelFormat::argb:
        return AV_PIX_FMT_ARGB;
    case PixelFormat::other:
        break;
    }
    return AV_PIX_FMT_NONE;
}

} // namespace

struct SegmentEncoder::Impl {
    int width = 0;
    int height = 0;
    Settings settings;
    int fd = -1;
    ffmpeg::IoContext io;
    ffmpeg::OutputFormat format;
    AVStream* stream = nullptr;
    ffmpeg::CodecContext codec;
    ffmpeg::Frame picture;
    ffmpeg::Packet packet;
    ffmpeg::Scaler scaler;
    AVPixelFormat scalerSource = AV_PIX_FMT_NONE;
    bool headerWritten = false;
    bool finished = false;

    ~Impl() { close(); }

    void close()
    {
        format.reset();
        if (io) {
            avio_flush(io.get());
            io.reset();
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // The encoder and its picture. x265 holds several pictures' worth of
    // state (about 50 MB at 1280x720, twice that at 1920x1080), so a segment
    // at rest has none and the next picture opens a new one.
    void openCodec()
    {
        const AVCodec* encoder = avcodec_find_encoder_by_name("libx265");
        if (!encoder)
            throw Error("the HEVC encoder libx265 is not available");
        codec.reset(avcodec_alloc_context3(encoder));
        if (!codec)
            throw std::bad_alloc();
        codec->width = width + (width & 1);
        codec->height = height + (height & 1);
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, settings.timescale};
        codec->framerate = AVRational{1, 1}; // about one frame a second
        codec->gop_size = settings.keyFrameInterval;
        codec->max_b_frames = 0;
        codec->thread_count = 1; // FFmpeg passes it to x265 as frame threads
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        AVDictionary* rawOptions = nullptr;
        av_dict_set(&rawOptions, "preset", settings.preset, 0);
        av_dict_set_int(&rawOptions, "crf", settings.crf, 0);
        // `pools` bounds x265's CPU: it ignores the process's CPU affinity and
        // spreads its pool over every NUMA node unless told otherwise.
        const std::string params = "pools=" + std::to_string(settings.poolThreads) + ":frame-threads=1:keyint="
            + std::to_string(settings.keyFrameInterval) + ":min-keyint=1:bframes=0:open-gop=0:rc-lookahead=0:log-level=error"
            + (*settings.extraParams ? std::string(":") + settings.extraParams : std::string());
        av_dict_set(&rawOptions, "x265-params", params.c_str(), 0);
        ffmpeg::Dictionary options(rawOptions);
        rawOptions = options.release();
        const int opened = avcodec_open2(codec.get(), encoder, &rawOptions);
        options.reset(rawOptions);
        if (opened < 0)
            fail("cannot start the HEVC encoder", opened);

        picture.reset(av_frame_alloc());
        if (!picture)
            throw std::bad_alloc();
        picture->format = codec->pix_fmt;
        picture->width = codec->width;
        picture->height = codec->height;
        picture->color_range = codec->color_range;
        picture->colorspace = codec->colorspace;
        if (const int rc = av_frame_get_buffer(picture.get(), 0); rc < 0)
            fail("cannot allocate a picture", rc);
    }

    // Another encoder continues the track only with the same parameter sets,
    // which the movie's header already holds.
    void reopenCodec()
    {
        openCodec();
        const AVCodecParameters* track = stream->codecpar;
        if (codec->extradata_size != track->extradata_size
            || (track->extradata_size > 0 && std::memcmp(codec->extradata, track->extradata, std::size_t(track->extradata_size)) != 0)) {
            codec.reset();
            throw Error("the encoder restarted with other parameters");
        }
    }

    void rest()
    {
        if (!codec)
            return;
        if (const int rc = avcodec_send_frame(codec.get(), nullptr); rc < 0)
            fail("cannot drain the encoder", rc);
        drain();
        codec.reset();
        picture.reset();
        scaler.reset();
        scalerSource = AV_PIX_FMT_NONE;
    }

    void open(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        // Screen video: owner-only, never through a link, never over a file.
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw Error("cannot create " + name.toStdString() + ": " + std::strerror(errno));

        io = ffmpeg::descriptorOutput(&fd, kIoBufferSize);

        AVFormatContext* muxer = nullptr;
        const int allocated = avformat_alloc_output_context2(&muxer, nullptr, "mov", nullptr);
        format.reset(muxer);
        if (allocated < 0)
            fail("no QuickTime muxer", allocated);
        format->pb = io.get();
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Each packet reaches the file at once; the muxer itself holds a
        // fragment's samples until the fragment is complete.
        format->flush_packets = 1;

        packet.reset(av_packet_alloc());
        if (!packet)
            throw std::bad_alloc();
        openCodec();

        stream = avformat_new_stream(format.get(), nullptr);
        if (!stream)
            throw std::bad_alloc();
        stream->time_base = codec->time_base;
        if (const int rc = avcodec_parameters_from_context(stream->codecpar, codec.get()); rc < 0)
            fail("cannot describe the video track", rc);
        stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');

        AVDictionary* muxerRaw = nullptr;
        av_dict_set(&muxerRaw, "movflags", "empty_moov", 0);
        av_dict_set_int(&muxerRaw, "frag_duration", settings.fragmentMicroseconds, 0);
        av_dict_set_int(&muxerRaw, "video_track_timescale", settings.timescale, 0);
        const int header = avformat_write_header(format.get(), &muxerRaw);
        const ffmpeg::Dictionary unusedMuxerOptions(muxerRaw);
        if (header < 0)
            fail("cannot start the movie", header);
        headerWritten = true;
    }

    void convert(const PixelBuffer& source)
    {
        const AVPixelFormat from = sourceFormat(source.format());
        if (from == AV_PIX_FMT_NONE)
            throw Error("unsupported pixel format");
        if (!scaler || scalerSource != from) {
            scaler.reset(sws_getContext(width, height, from, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scaler)
                throw Error("cannot convert the picture");
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
            scalerSource = from;
        }
        // The encoder may still hold the previous picture.
        if (const int rc = av_frame_make_writable(picture.get()); rc < 0)
            fail("cannot reuse the picture", rc);
        const uint8_t* sourcePlanes[1] = {source.data()};
        const int sourceStrides[1] = {source.bytesPerRow()};
        sws_scale(scaler.get(), sourcePlanes, sourceStrides, 0, height, picture->data, picture->linesize);

        // Odd sizes: repeat the last luma column and row into the padding; the
        // chroma planes already cover it (their size rounds up).
        if (width & 1) {
            for (int y = 0; y < height; ++y) {
                uint8_t* row = picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0];
                row[width] = row[width - 1];
            }
        }
        if (height & 1) {
            std::memcpy(picture->data[0] + std::ptrdiff_t(height) * picture->linesize[0],
                        picture->data[0] + std::ptrdiff_t(height - 1) * picture->linesize[0], std::size_t(codec->width));
        }
    }

    void drain()
    {
        for (;;) {
            const int rc = avcodec_receive_packet(codec.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc < 0)
                fail("cannot encode the picture", rc);
            // Without a duration the movie loses its last frame. The next
            // frame's time is unknown here, so each sample claims one tick;
            // the muxer measures earlier samples from the next one's time.
            packet->duration = 1;
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The fragment starts at this frame's own time, not where the
            // previous one-tick sample ended.
            av_opt_set(format->priv_data, "movflags", "+frag_discont", 0);
            const int written = av_write_frame(format.get(), packet.get());
            av_packet_unref(packet.get());
            if (written < 0)
                fail("cannot write the movie", written);
            // Each frame ends its fragment, so a stored moment is on disk at
            // once: readable right away, and kept if the process dies.
            if (const int flushed = av_write_frame(format.get(), nullptr); flushed < 0)
                fail("cannot write the movie", flushed);
        }
    }
};

SegmentEncoder::SegmentEncoder(const QString& path, int width, int height)
    : SegmentEncoder(path, width, height, Settings{})
{
}

SegmentEncoder::SegmentEncoder(const QString& path, int width, int height, const Settings& settings)
    : m_impl(std::make_unique<Impl>())
{
    if (width <= 0 || height <= 0)
        throw Error("a segment needs a picture size");
    m_impl->width = width;
    m_impl->height = height;
    m_impl->settings = settings;
    m_impl->open(path);
}

SegmentEncoder::~SegmentEncoder() = default;

int SegmentEncoder::width() const
{
    return m_impl->width;
}

int SegmentEncoder::height() const
{
    return m_impl->height;
}

void SegmentEncoder::append(const PixelBuffer& picture, std::int64_t time)
{
    Impl& d = *m_impl;
    if (d.finished)
        throw Error("the segment is finished");
    if (picture.width() != d.width || picture.height() != d.height)
        throw Error("the picture's size differs from the segment's");
    if (!d.codec)
        d.reopenCodec();
    d.convert(picture);
    d.picture->pts = time;
    d.picture->pict_type = AV_PICTURE_TYPE_NONE;
    if (const int rc = avcodec_send_frame(d.codec.get(), d.picture.get()); rc < 0)
        fail("cannot encode the picture", rc);
    d.drain();
}

void SegmentEncoder::rest()
{
    Impl& d = *m_impl;
    if (d.finished)
        return;
    d.rest();
}

void SegmentEncoder::finish()
{
    Impl& d = *m_impl;
    if (d.finished)
        return;
    d.finished = true;
    struct CloseAtEnd {
        Impl& d;
        ~CloseAtEnd() { d.close(); }
    } closeAtEnd{d};
    d.rest();
    if (const int rc = av_write_trailer(d.format.get()); rc < 0)
        fail("cannot finish the movie", rc);
    avio_flush(d.io.get());
    if (d.io->error < 0)
        fail("cannot write the movie", d.io->error);
}

} // namespace tavrik
