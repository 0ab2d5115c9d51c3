#include "platform/audio/AudioFilesFfmpeg.h"

#include "platform/FfmpegHandles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr int kMaxStreams = 64;
constexpr int kMaxChannels = 64;
constexpr int kMaxSampleRate = 768'000;
// Damaged packets in a row before the file counts as unreadable from there.
constexpr int kMaxBadPackets = 200;

// The decoders find_stream_info may open, by FFmpeg's names: audio only, so a
// movie's pictures are never decoded.
constexpr const char* kDecoderNames = "aac,aac_fixed,aac_latm,mp3float,mp3,mp2float,mp2,alac,flac,vorbis,libvorbis,opus,libopus,"
                                      "pcm_s8,pcm_u8,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,"
                                      "pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_alaw,pcm_mulaw";

bool isAllowedCodec(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_VORBIS:
    case AV_CODEC_ID_OPUS:
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
    case AV_CODEC_ID_PCM_ALAW:
    case AV_CODEC_ID_PCM_MULAW:
        return true;
    default:
        return false;
    }
}

// A regular file we opened; FFmpeg reads it only through the callbacks below.
struct FileSource {
    int fd = -1;
    std::int64_t position = 0;

    ~FileSource()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::unique_ptr<FileSource> openRegularFile(const QString& path)
{
    // Non-blocking, so a FIFO or a device answers at once instead of waiting
    // for a writer; anything but a regular file is then refused.
    const QByteArray name = QFile::encodeName(path);
    auto source = std::make_unique<FileSource>();
    source->fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (source->fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(source->fd, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    const int flags = ::fcntl(source->fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(source->fd, F_SETFL, flags & ~O_NONBLOCK);
    return source;
}

int readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* source = static_cast<FileSource*>(opaque);
    for (;;) {
        const ssize_t got = ::pread(source->fd, buffer, std::size_t(size), source->position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return AVERROR(errno);
        if (got == 0)
            return AVERROR_EOF;
        source->position += got;
        return int(got);
    }
}

int64_t seekTo(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<FileSource*>(opaque);
    struct stat info {};
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return ::fstat(source->fd, &info) == 0 ? info.st_size : AVERROR(errno);
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += source->position;
        break;
    case SEEK_END:
        if (::fstat(source->fd, &info) != 0)
            return AVERROR(errno);
        offset += info.st_size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    source->position = offset;
    return offset;
}

// Playlists, concatenation lists and movie references name further files or
// URLs; none of them is ever opened.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// A demuxer with its I/O context and file; members close in reverse order.
struct Demuxer {
    std::unique_ptr<FileSource> source;
    ffmpeg::IoContext io;
    ffmpeg::InputFormat format;
};

std::unique_ptr<Demuxer> openDemuxer(const QString& path, const char* forcedFormat)
{
    auto demuxer = std::make_unique<Demuxer>();
    demuxer->source = openRegularFile(path);
    if (!demuxer->source)
        return nullptr;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        throw std::bad_alloc();
    demuxer->io.reset(avio_alloc_context(buffer, kIoBufferSize, 0, demuxer->source.get(), &readPacket, nullptr, &seekTo));
    if (!demuxer->io) {
        av_free(buffer);
        throw std::bad_alloc();
    }

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw std::bad_alloc();
    raw->pb = demuxer->io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = &refuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", AudioFilesFfmpeg::kFormats, 0);
    av_dict_set(&options, "codec_whitelist", kDecoderNames, 0);
    av_dict_set_int(&options, "probesize", AudioFilesFfmpeg::kProbeBytes, 0);
    av_dict_set_int(&options, "analyzeduration", AudioFilesFfmpeg::kAnalyzeMicroseconds, 0);
    av_dict_set_int(&options, "max_streams", kMaxStreams, 0);
    // Only the name goes in, as a hint for probing by extension; nothing is
    // ever opened by it.
    const QByteArray hint = QFileInfo(path).fileName().toUtf8();
    const AVInputFormat* forced = forcedFormat ? av_find_input_format(forcedFormat) : nullptr;
    // On failure FFmpeg frees the format context; the I/O context stays ours.
    const int opened = avformat_open_input(&raw, hint.constData(), forced, &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    demuxer->format.reset(raw);
    return demuxer;
}

struct FreeResampler {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

class FfmpegAudioFileReader final : public AudioFileReader {
public:
    explicit FfmpegAudioFileReader(std::unique_ptr<Demuxer> demuxer)
        : m_demuxer(std::move(demuxer))
        , m_packet(av_packet_alloc())
        , m_frame(av_frame_alloc())
    {
        if (!m_packet || !m_frame)
            throw std::bad_alloc();
    }

    ~FfmpegAudioFileReader() override
    {
        av_channel_layout_uninit(&m_inputLayout);
        av_channel_layout_uninit(&m_outputLayout);
    }

    // False when no allowed audio stream decodes to at least one frame.
    bool open()
    {
        AVFormatContext* format = m_demuxer->format.get();
        if (avformat_find_stream_info(format, nullptr) < 0)
            return false;
        m_stream = chooseStream(format);
        if (!m_stream)
            return false;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i] != m_stream)
                format->streams[i]->discard = AVDISCARD_ALL;
        }
        const AVCodec* decoder = avcodec_find_decoder(m_stream->codecpar->codec_id);
        if (!decoder)
            return false;
        m_codec.reset(avcodec_alloc_context3(decoder));
        if (!m_codec)
            throw std::bad_alloc();
        if (avcodec_parameters_to_context(m_codec.get(), m_stream->codecpar) < 0)
            return false;
        m_codec->pkt_timebase = m_stream->time_base;
        if (avcodec_open2(m_codec.get(), decoder, nullptr) < 0)
            return false;
        try {
            while (pendingFrames() == 0 && !m_ended)
                decodeMore();
        } catch (const AudioFileError&) {
            return false;
        }
        if (pendingFrames() == 0)
            return false;
        m_length = declaredLength(format);
        if (m_ended)
            m_length = pendingFrames();
        return true;
    }

    PcmFormat processingFormat() const override { return m_format; }
    std::int64_t length() const override { return m_length; }
    std::int64_t framePosition() const override { return m_position; }

    PcmBuffer read(std::int64_t maxFrames) override
    {
        PcmBuffer out{m_format, {}};
        if (maxFrames <= 0)
            return out;
        while (pendingFrames() < maxFrames && !m_ended && !m_error) {
            try {
                decodeMore();
            } catch (const AudioFileError& e) {
                m_error = e.what();
            }
        }
        const std::int64_t frames = std::min(maxFrames, pendingFrames());
        if (frames == 0 && m_error)
            throw AudioFileError(*m_error);
        const std::size_t samples = std::size_t(frames) * std::size_t(m_format.channels);
        out.data.resize(samples * sizeof(float));
        if (samples > 0)
            std::memcpy(out.data.data(), m_pending.data() + m_pendingOffset, samples * sizeof(float));
        m_pendingOffset += samples;
        if (m_pendingOffset * 2 > m_pending.size()) {
            m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(m_pendingOffset));
            m_pendingOffset = 0;
        }
        m_position += frames;
        if (m_ended)
            m_length = m_position + pendingFrames();
        return out;
    }

private:
    static AVStream* chooseStream(AVFormatContext* format)
    {
        const int best = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (best >= 0 && isAllowedCodec(format->streams[best]->codecpar->codec_id))
            return format->streams[best];
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* parameters = format->streams[i]->codecpar;
            if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && isAllowedCodec(parameters->codec_id))
                return format->streams[i];
        }
        return nullptr;
    }

    std::int64_t declaredLength(const AVFormatContext* format) const
    {
        double seconds = 0;
        if (m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0)
            seconds = double(m_stream->duration) * av_q2d(m_stream->time_base);
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            seconds = double(format->duration) / AV_TIME_BASE;
        return std::int64_t(seconds * m_format.sampleRate + 0.5);
    }

    std::int64_t pendingFrames() const
    {
        return m_format.channels > 0 ? std::int64_t((m_pending.size() - m_pendingOffset) / std::size_t(m_format.channels)) : 0;
    }

    // Decodes until at least one more frame is pending or the end is reached.
    void decodeMore()
    {
        for (;;) {
            const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
            if (received == 0) {
                const bool kept = convert();
                av_frame_unref(m_frame.get());
                if (kept)
                    return;
                continue;
            }
            if (received == AVERROR_EOF) {
                flushResampler();
                m_ended = true;
                return;
            }
            if (received != AVERROR(EAGAIN)) {
                skipDamaged(received);
                continue;
            }

            const int read = av_read_frame(m_demuxer->format.get(), m_packet.get());
            if (read == AVERROR_EOF) {
                avcodec_send_packet(m_codec.get(), nullptr);
                continue;
            }
            if (read < 0)
                throw AudioFileError("the file cannot be read further: " + ffmpeg::errorText(read));
            if (m_packet->stream_index != m_stream->index) {
                av_packet_unref(m_packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(m_codec.get(), m_packet.get());
            av_packet_unref(m_packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                skipDamaged(sent);
                continue;
            }
            m_badPackets = 0;
        }
    }

    // A damaged packet costs its few milliseconds of sound, not the rest of
    // the file; damage shows as any of the decoder's errors.
    void skipDamaged(int error)
    {
        if (error == AVERROR(ENOMEM))
            throw std::bad_alloc();
        if (++m_badPackets > kMaxBadPackets)
            throw AudioFileError("the decoder failed: " + ffmpeg::errorText(error));
    }

    // Appends the decoded frame to what is pending; false when it held nothing.
    bool convert()
    {
        const AVFrame& frame = *m_frame;
        const int channels = frame.ch_layout.nb_channels;
        if (frame.nb_samples <= 0 || channels <= 0 || channels > kMaxChannels || frame.sample_rate <= 0
            || frame.sample_rate > kMaxSampleRate)
            return false;
        if (m_format.channels == 0)
            m_format = PcmFormat{SampleFormat::Float32, frame.sample_rate, channels};
        if (!m_resampler || frame.format != m_inputFormat || frame.sample_rate != m_inputRate
            || av_channel_layout_compare(&frame.ch_layout, &m_inputLayout) != 0)
            openResampler(frame);
        const std::int64_t before = pendingFrames();
        run(const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
        return pendingFrames() > before;
    }

    void openResampler(const AVFrame& frame)
    {
        flushResampler();
        av_channel_layout_uninit(&m_inputLayout);
        av_channel_layout_uninit(&m_outputLayout);
        if (av_channel_layout_copy(&m_inputLayout, &frame.ch_layout) < 0)
            throw std::bad_alloc();
        // A layout without named channels converts as the usual one of its size.
        AVChannelLayout input{};
        const bool named = frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE || frame.ch_layout.order == AV_CHANNEL_ORDER_CUSTOM;
        if (!named)
            av_channel_layout_default(&input, frame.ch_layout.nb_channels);
        else if (av_channel_layout_copy(&input, &frame.ch_layout) < 0)
            throw std::bad_alloc();
        // The same channels pass through untouched; another count is remixed.
        if (input.nb_channels == m_format.channels) {
            if (av_channel_layout_copy(&m_outputLayout, &input) < 0)
                throw std::bad_alloc();
        } else {
            av_channel_layout_default(&m_outputLayout, m_format.channels);
        }
        SwrContext* raw = nullptr;
        int status = swr_alloc_set_opts2(&raw, &m_outputLayout, AV_SAMPLE_FMT_FLT, m_format.sampleRate, &input,
                                         AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input);
        std::unique_ptr<SwrContext, FreeResampler> context(raw);
        if (status >= 0)
            status = swr_init(context.get());
        if (status < 0)
            throw AudioFileError("the sound cannot be converted: " + ffmpeg::errorText(status));
        m_resampler = std::move(context);
        m_inputFormat = frame.format;
        m_inputRate = frame.sample_rate;
    }

    void flushResampler()
    {
        if (m_resampler)
            run(nullptr, 0);
    }

    void run(const uint8_t** input, int frames)
    {
        const int capacity = swr_get_out_samples(m_resampler.get(), frames);
        if (capacity <= 0)
            return;
        const std::size_t start = m_pending.size();
        m_pending.resize(start + std::size_t(capacity) * std::size_t(m_format.channels));
        auto* out = reinterpret_cast<uint8_t*>(m_pending.data() + start);
        const int written = swr_convert(m_resampler.get(), &out, capacity, input, frames);
        m_pending.resize(start + std::size_t(std::max(written, 0)) * std::size_t(m_format.channels));
        if (written < 0)
            throw AudioFileError("the sound cannot be converted: " + ffmpeg::errorText(written));
    }

    std::unique_ptr<Demuxer> m_demuxer;
    AVStream* m_stream = nullptr;
    ffmpeg::CodecContext m_codec;
    ffmpeg::Packet m_packet;
    ffmpeg::Frame m_frame;
    std::unique_ptr<SwrContext, FreeResampler> m_resampler;
    AVChannelLayout m_inputLayout{};
    AVChannelLayout m_outputLayout{};
    int m_inputFormat = -1;
    int m_inputRate = 0;
    PcmFormat m_format{SampleFormat::Float32, 0, 0}; // from the first decoded frame
    std::vector<float> m_pending; // interleaved; the first m_pendingOffset samples are handed out
    std::size_t m_pendingOffset = 0;
    std::int64_t m_length = 0;
    std::int64_t m_position = 0;
    int m_badPackets = 0;
    bool m_ended = false;
    std::optional<std::string> m_error; // raised once what is pending has been read
};

} // namespace

std::unique_ptr<AudioFileReader> AudioFilesFfmpeg::openForReading(const QString& path)
{
    std::unique_ptr<Demuxer> demuxer = openDemuxer(path, nullptr);
    if (!demuxer)
        return nullptr;
    auto reader = std::make_unique<FfmpegAudioFileReader>(std::move(demuxer));
    if (!reader->open())
        return nullptr;
    return reader;
}

std::optional<QStringList> AudioFilesFfmpeg::metadata(const QString& path, const QString& contentType)
{
    const char* forced = nullptr;
    if (contentType == QLatin1String(kMpeg4Audio))
        forced = "mov";
    else if (!contentType.isEmpty())
        return std::nullopt;
    const std::unique_ptr<Demuxer> demuxer = openDemuxer(path, forced);
    if (!demuxer)
        return std::nullopt;

    QStringList items;
    std::size_t total = 0;
    const auto take = [&](const AVDictionary* dictionary) {
        const AVDictionaryEntry* entry = nullptr;
        while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
            const std::size_t size = std::strlen(entry->value);
            // An item that would pass the limit is left out; smaller ones after it still count.
            if (size > kMetadataLimit - total)
                continue;
            total += size;
            items.append(QString::fromUtf8(entry->value, qsizetype(size)));
        }
    };
    const AVFormatContext* format = demuxer->format.get();
    take(format->metadata);
    for (unsigned i = 0; i < format->nb_streams; ++i)
        take(format->streams[i]->metadata);
    return items;
}

} // namespace tavrik
