#include "recorder/Mixdown.h"

#include "common/Log.h"
#include "platform/FfmpegAudio.h"
#include "platform/FfmpegFileIo.h"
#include "recorder/RecorderError.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

namespace {

constexpr int kIoBufferSize = 256 * 1024;
constexpr int kSampleRate = 48'000;
constexpr int kChannels = 2;
constexpr int kBitRate = 128'000;
// A track that has fallen this far behind the others is taken as silent up
// to there, so memory stays bounded whatever the raw movie's layout.
constexpr std::int64_t kMostLag = std::int64_t(kSampleRate) * 10;

enum Code { kNotStarted = 5, kFailedCopying = 6, kNotCompleted = 7 };

[[noreturn]] void fail(Code code, const char* what, int error = 0)
{
    if (error)
        qCWarning(lcRecorder, "Mixdown failed: %s: %s", what, ffmpeg::errorText(error).c_str());
    else
        qCWarning(lcRecorder, "Mixdown failed: %s", what);
    throw RecorderError(code);
}

// The muxer's second pass for +faststart reads the file back through
// io_open. It gets a reader of our own file, never the path opened again:
// the descriptor we write through is write-only, so the reader opens the
// same open file through /proc/self/fd, read-only, with its own offset.
struct ReadBack {
    fileops::Fd fd;
    std::int64_t position = 0;
};

int readBack(void* opaque, std::uint8_t* buffer, int size)
{
    auto* r = static_cast<ReadBack*>(opaque);
    for (;;) {
        const ssize_t n = ::pread(r->fd.get(), buffer, std::size_t(size), off_t(r->position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR_EOF;
        r->position += n;
        return int(n);
    }
}

std::int64_t seekBack(void* opaque, std::int64_t offset, int whence)
{
    auto* r = static_cast<ReadBack*>(opaque);
    struct stat info {};
    if (::fstat(r->fd.get(), &info) != 0)
        return AVERROR(errno);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return std::int64_t(info.st_size);
    case SEEK_SET:
        r->position = offset;
        break;
    case SEEK_CUR:
        r->position += offset;
        break;
    case SEEK_END:
        r->position = std::int64_t(info.st_size) + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    return r->position;
}

int openReadBack(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**)
{
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EPERM);
    const int written = *static_cast<int*>(s->opaque);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(written);
    auto reader = std::make_unique<ReadBack>(ReadBack{fileops::Fd(::open(self.constData(), O_RDONLY | O_CLOEXEC))});
    if (!reader->fd.valid())
        return AVERROR(errno);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return AVERROR(ENOMEM);
    *pb = avio_alloc_context(buffer, kIoBufferSize, 0, reader.get(), &readBack, nullptr, &seekBack);
    if (!*pb) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    reader.release(); // the context's until closeReadBack
    return 0;
}

int closeReadBack(AVFormatContext*, AVIOContext* pb)
{
    delete static_cast<ReadBack*>(pb->opaque);
    ffmpeg::Free()(pb);
    return 0;
}

// One sound track of the raw movie, decoded and made 48 kHz stereo.
struct Source {
    AVStream* stream = nullptr;
    ffmpeg::CodecContext decoder;
    ffmpeg::Resampler resampler;
    std::int64_t next = -1; // where its next sample goes on the mix's timeline; -1 before the first
    bool ended = false;
};

// The sum of the sources, kept from the first sample not yet encoded to the
// furthest any source has reached.
class Mix {
public:
    // Adds planar stereo samples at `at` (samples before what was already
    // encoded are too late and left out).
    void add(std::int64_t at, float* const* planes, int count)
    {
        const std::int64_t from = std::max(at, m_encoded);
        if (at + count <= from)
            return;
        const std::size_t end = std::size_t(at + count - m_base);
        for (auto& channel : m_channels)
            if (channel.size() < end)
                channel.resize(end, 0.0f);
        for (int c = 0; c < kChannels; ++c) {
            float* into = m_channels[c].data() + (from - m_base);
            const float* samples = planes[c] + (from - at);
            for (std::int64_t i = 0; i < at + count - from; ++i)
                into[i] += samples[i];
        }
    }

    std::int64_t encoded() const { return m_encoded; }
    std::int64_t end() const { return m_base + std::int64_t(m_channels[0].size()); }

    // Copies up to `count` samples from the encoded mark, clipped, and moves
    // the mark; returns how many.
    int take(float* const* planes, int count)
    {
        const int n = int(std::min<std::int64_t>(count, end() - m_encoded));
        for (int c = 0; c < kChannels; ++c) {
            const float* from = m_channels[c].data() + (m_encoded - m_base);
            for (int i = 0; i < n; ++i)
                planes[c][i] = std::clamp(from[i], -1.0f, 1.0f);
        }
        m_encoded += n;
        // Drop the encoded part now and then, not at every frame.
        if (m_encoded - m_base >= kSampleRate) {
            for (auto& channel : m_channels)
                channel.erase(channel.begin(), channel.begin() + (m_encoded - m_base));
            m_base = m_encoded;
        }
        return n;
    }

    // Silence up to `at`, for a source that lags too far.
    void extendTo(std::int64_t at)
    {
        if (at > end())
            for (auto& channel : m_channels)
                channel.resize(std::size_t(at - m_base), 0.0f);
    }

private:
    std::int64_t m_base = 0; // the timeline's sample at index 0
    std::int64_t m_encoded = 0;
    std::vector<float> m_channels[kChannels];
};

class Mixdown {
public:
    Mixdown(const QString& rawPath, int fd, const QString& outputPath, const Cancellation& cancel)
        : m_fd(fd)
        , m_cancel(cancel)
    {
        openInput(rawPath);
        openOutput(outputPath);
    }

    void run()
    {
        ffmpeg::Packet packet(av_packet_alloc());
        if (!packet)
            throw std::bad_alloc();
        for (;;) {
            m_cancel.throwIfCancelled();
            const int rc = av_read_frame(m_input.get(), packet.get());
            if (rc == AVERROR_EOF)
                break;
            if (rc < 0)
                fail(kFailedCopying, "cannot read the raw movie", rc);
            ++m_packetsRead[std::size_t(packet->stream_index)];
            if (packet->flags & AV_PKT_FLAG_CORRUPT)
                fail(kFailedCopying, "the raw movie is cut off");
            if (packet->stream_index == m_videoIn->index)
                copyVideo(packet.get());
            else if (Source* source = sourceOf(packet->stream_index))
                decode(*source, packet.get());
            av_packet_unref(packet.get());
        }
        // A file cut off after its index reads as a short one: every sample
        // the index lists must have come.
        for (unsigned i = 0; i < m_input->nb_streams; ++i) {
            const AVStream* stream = m_input->streams[i];
            if (stream != m_videoIn && !sourceOf(int(i)))
                continue;
            if (m_packetsRead[i] < std::uint64_t(avformat_index_get_entries_count(stream)))
                fail(kFailedCopying, "the raw movie ends before its last sample");
        }
        for (Source& source : m_sources) {
            decode(source, nullptr);
            source.ended = true;
        }
        encodeReady(true);
        if (m_encoder) {
            if (const int rc = avcodec_send_frame(m_encoder.get(), nullptr); rc < 0)
                fail(kFailedCopying, "cannot end the sound", rc);
            writeEncoded();
        }
        if (const int rc = av_write_trailer(m_output.get()); rc < 0)
            fail(kNotCompleted, "cannot complete the file", rc);
        avio_flush(m_io.get());
        if (m_io->error < 0)
            fail(kNotCompleted, "cannot write the file", m_io->error);
        if (::fsync(m_fd) != 0)
            fail(kNotCompleted, "cannot write the file", AVERROR(errno));
    }

private:
    void openInput(const QString& rawPath)
    {
        AVFormatContext* raw = nullptr;
        const QByteArray name = QFile::encodeName(rawPath);
        if (const int rc = avformat_open_input(&raw, name.constData(), av_find_input_format("mov"), nullptr); rc < 0)
            fail(kNotStarted, "cannot open the raw movie", rc);
        m_input.reset(raw);
        if (const int rc = avformat_find_stream_info(raw, nullptr); rc < 0)
            fail(kNotStarted, "cannot read the raw movie's tracks", rc);
        m_packetsRead.assign(raw->nb_streams, 0);
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            AVStream* stream = raw->streams[i];
            const AVMediaType type = stream->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO && !m_videoIn && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                m_videoIn = stream;
            else if (type == AVMEDIA_TYPE_AUDIO)
                m_sources.push_back(openSource(stream));
        }
        if (!m_videoIn)
            throw RecorderError(4, QStringLiteral("The recording has no video."));
    }

    static Source openSource(AVStream* stream)
    {
        Source source;
        source.stream = stream;
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            fail(kNotStarted, "no decoder for a sound track");
        source.decoder.reset(avcodec_alloc_context3(codec));
        if (!source.decoder)
            throw std::bad_alloc();
        if (const int rc = avcodec_parameters_to_context(source.decoder.get(), stream->codecpar); rc < 0)
            fail(kNotStarted, "cannot describe a sound track", rc);
        source.decoder->pkt_timebase = stream->time_base;
        if (const int rc = avcodec_open2(source.decoder.get(), codec, nullptr); rc < 0)
            fail(kNotStarted, "cannot start a sound decoder", rc);
        return source;
    }

    void openOutput(const QString& outputPath)
    {
        m_io = ffmpeg::descriptorOutput(&m_fd, kIoBufferSize);
        AVFormatContext* muxer = nullptr;
        if (const int rc = avformat_alloc_output_context2(&muxer, nullptr, "mp4", nullptr); rc < 0)
            fail(kNotStarted, "no MPEG-4 muxer", rc);
        m_output.reset(muxer);
        m_output->url = av_strdup(QFile::encodeName(outputPath).constData());
        if (!m_output->url)
            throw std::bad_alloc();
        m_output->pb = m_io.get();
        m_output->flags |= AVFMT_FLAG_CUSTOM_IO;
        m_output->opaque = &m_fd;
        m_output->io_open = &openReadBack;
        m_output->io_close2 = &closeReadBack;

        m_videoOut = avformat_new_stream(m_output.get(), nullptr);
        if (!m_videoOut)
            throw std::bad_alloc();
        if (const int rc = avcodec_parameters_copy(m_videoOut->codecpar, m_videoIn->codecpar); rc < 0)
            fail(kNotStarted, "cannot describe the video track", rc);
        m_videoOut->codecpar->codec_tag = 0;
        m_videoOut->time_base = m_videoIn->time_base;

        if (!m_sources.empty())
            openEncoder();

        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int header = avformat_write_header(m_output.get(), &options);
        const ffmpeg::Dictionary unused(options);
        if (header < 0)
            fail(kNotStarted, "cannot start the file", header);
    }

    void openEncoder()
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            fail(kNotStarted, "no AAC encoder");
        m_encoder.reset(avcodec_alloc_context3(codec));
        if (!m_encoder)
            throw std::bad_alloc();
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_encoder->sample_rate = kSampleRate;
        av_channel_layout_default(&m_encoder->ch_layout, kChannels);
        m_encoder->bit_rate = kBitRate;
        m_encoder->time_base = AVRational{1, kSampleRate};
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int rc = avcodec_open2(m_encoder.get(), codec, nullptr); rc < 0)
            fail(kNotStarted, "cannot start the AAC encoder", rc);
        m_audioOut = avformat_new_stream(m_output.get(), nullptr);
        if (!m_audioOut)
            throw std::bad_alloc();
        m_audioOut->time_base = m_encoder->time_base;
        if (const int rc = avcodec_parameters_from_context(m_audioOut->codecpar, m_encoder.get()); rc < 0)
            fail(kNotStarted, "cannot describe the sound track", rc);

        m_decoded.reset(av_frame_alloc());
        m_resampled.reset(av_frame_alloc());
        m_frame.reset(av_frame_alloc());
        m_encodedPacket.reset(av_packet_alloc());
        if (!m_decoded || !m_resampled || !m_frame || !m_encodedPacket)
            throw std::bad_alloc();
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = kSampleRate;
        m_frame->nb_samples = m_encoder->frame_size;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout) < 0 || av_frame_get_buffer(m_frame.get(), 0) < 0)
            throw std::bad_alloc();
    }

    Source* sourceOf(int streamIndex)
    {
        for (Source& source : m_sources)
            if (source.stream->index == streamIndex)
                return &source;
        return nullptr;
    }

    void copyVideo(AVPacket* packet)
    {
        av_packet_rescale_ts(packet, m_videoIn->time_base, m_videoOut->time_base);
        packet->stream_index = m_videoOut->index;
        packet->pos = -1;
        if (const int rc = av_interleaved_write_frame(m_output.get(), packet); rc < 0)
            fail(kFailedCopying, "cannot write the video", rc);
    }

    // A packet (none: the end) into its track's decoder, and what comes out
    // into the mix.
    void decode(Source& source, const AVPacket* packet)
    {
        if (const int rc = avcodec_send_packet(source.decoder.get(), packet); rc < 0 && rc != AVERROR_EOF)
            fail(kFailedCopying, "cannot decode the sound", rc);
        for (;;) {
            const int rc = avcodec_receive_frame(source.decoder.get(), m_decoded.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                break;
            if (rc < 0)
                fail(kFailedCopying, "cannot decode the sound", rc);
            resample(source, m_decoded.get());
            av_frame_unref(m_decoded.get());
        }
        if (!packet)
            resample(source, nullptr);
        encodeReady(false);
    }

    void resample(Source& source, const AVFrame* frame)
    {
        if (!source.resampler) {
            if (!frame)
                return;
            SwrContext* raw = nullptr;
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, kChannels);
            AVChannelLayout input = frame->ch_layout; // a shallow copy: swresample only reads it
            int rc = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLTP, kSampleRate, &input, AVSampleFormat(frame->format),
                                         frame->sample_rate, 0, nullptr);
            source.resampler.reset(raw);
            if (rc >= 0)
                rc = swr_init(raw);
            if (rc < 0)
                fail(kFailedCopying, "cannot convert the sound", rc);
        }
        if (source.next < 0) {
            const std::int64_t pts = frame->best_effort_timestamp;
            source.next =
                pts == AV_NOPTS_VALUE ? 0 : std::max<std::int64_t>(0, av_rescale_q(pts, source.stream->time_base, {1, kSampleRate}));
        }
        const int capacity = swr_get_out_samples(source.resampler.get(), frame ? frame->nb_samples : 0);
        if (capacity <= 0)
            return;
        AVFrame* out = m_resampled.get();
        av_frame_unref(out);
        out->format = AV_SAMPLE_FMT_FLTP;
        out->nb_samples = capacity;
        av_channel_layout_default(&out->ch_layout, kChannels);
        if (av_frame_get_buffer(out, 0) < 0)
            throw std::bad_alloc();
        const int converted =
            swr_convert(source.resampler.get(), out->data, capacity,
                        frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, frame ? frame->nb_samples : 0);
        if (converted < 0)
            fail(kFailedCopying, "cannot convert the sound", converted);
        m_mix.add(source.next, reinterpret_cast<float* const*>(out->extended_data), converted);
        source.next += converted;
    }

    // Encodes the mix as far as every source has reached (all of it at the end).
    void encodeReady(bool last)
    {
        if (!m_encoder)
            return;
        std::int64_t ready = std::numeric_limits<std::int64_t>::max();
        std::int64_t furthest = 0;
        for (const Source& source : m_sources) {
            furthest = std::max(furthest, source.next);
            if (!source.ended)
                ready = std::min(ready, std::max<std::int64_t>(source.next, 0));
        }
        ready = std::max(ready, furthest - kMostLag);
        if (last)
            ready = m_mix.end();
        m_mix.extendTo(ready);
        const int frameSize = m_encoder->frame_size;
        while (ready - m_mix.encoded() >= frameSize || (last && ready > m_mix.encoded())) {
            if (av_frame_make_writable(m_frame.get()) < 0)
                throw std::bad_alloc();
            m_frame->nb_samples = frameSize;
            const int n = m_mix.take(reinterpret_cast<float* const*>(m_frame->extended_data), frameSize);
            if (n < frameSize) {
                if (m_encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)
                    m_frame->nb_samples = n;
                else
                    av_samples_set_silence(m_frame->extended_data, n, frameSize - n, kChannels, AV_SAMPLE_FMT_FLTP);
            }
            m_frame->pts = m_encodedSamples;
            m_encodedSamples += m_frame->nb_samples;
            if (const int rc = avcodec_send_frame(m_encoder.get(), m_frame.get()); rc < 0)
                fail(kFailedCopying, "cannot encode the sound", rc);
            writeEncoded();
        }
    }

    void writeEncoded()
    {
        AVPacket* out = m_encodedPacket.get();
        for (;;) {
            const int rc = avcodec_receive_packet(m_encoder.get(), out);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc < 0)
                fail(kFailedCopying, "cannot encode the sound", rc);
            av_packet_rescale_ts(out, m_encoder->time_base, m_audioOut->time_base);
            out->stream_index = m_audioOut->index;
            const int written = av_interleaved_write_frame(m_output.get(), out);
            av_packet_unref(out);
            if (written < 0)
                fail(kFailedCopying, "cannot write the sound", written);
        }
    }

    int m_fd;
    Cancellation m_cancel;
    ffmpeg::InputFormat m_input;
    AVStream* m_videoIn = nullptr;
    std::vector<Source> m_sources;
    std::vector<std::uint64_t> m_packetsRead; // by input stream
    ffmpeg::IoContext m_io;
    ffmpeg::OutputFormat m_output; // freed before m_io, which it points at
    AVStream* m_videoOut = nullptr;
    AVStream* m_audioOut = nullptr;
    ffmpeg::CodecContext m_encoder;
    ffmpeg::Frame m_decoded;
    ffmpeg::Frame m_resampled;
    ffmpeg::Frame m_frame;
    ffmpeg::Packet m_encodedPacket;
    Mix m_mix;
    std::int64_t m_encodedSamples = 0;
};

} // namespace

void mixdownRecording(const QString& rawPath, fileops::Fd output, const QString& outputPath, const Cancellation& cancel)
{
    // Nothing half-made stays readable as a finished recording.
    const auto empty = [&output] {
        if (output.valid() && ::ftruncate(output.get(), 0) != 0)
            qCWarning(lcRecorder, "Mixdown's partial file not emptied");
    };
    try {
        Mixdown(rawPath, output.get(), outputPath, cancel).run();
        output.close(outputPath);
    } catch (const std::system_error& e) {
        qCWarning(lcRecorder, "Mixdown failed: %s", e.what());
        throw RecorderError(kNotCompleted);
    } catch (const RecorderError&) {
        empty();
        throw;
    } catch (const CancelledError&) {
        empty();
        throw;
    }
}

double movieSeconds(const QString& path)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    const ffmpeg::InputFormat movie(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0 || opened->duration == AV_NOPTS_VALUE || opened->duration < 0)
        return 0;
    return double(opened->duration) / AV_TIME_BASE;
}

} // namespace tavrik
