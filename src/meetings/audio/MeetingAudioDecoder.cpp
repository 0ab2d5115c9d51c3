#include "meetings/audio/MeetingAudioDecoder.h"

#include "platform/FfmpegHandles.h"
#include "storage/SegmentLoader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavrik {

namespace {

// Decoded before a seek target and dropped: an AAC frame needs the one before
// it to come out right.
constexpr std::int64_t kPrerollFrames = 2048;

struct FreeResampler {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

} // namespace

struct MeetingAudioDecoder::Impl {
    SegmentLoader loader;
    SegmentLoader::FormatContext format;
    AVStream* stream = nullptr;
    ffmpeg::CodecContext codec;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    std::unique_ptr<SwrContext, FreeResampler> resampler;
    // What the resampler was made for.
    int resamplerFormat = -1;
    int resamplerRate = 0;
    int resamplerChannels = 0;

    PcmFormat output;
    std::int64_t frames = 0;
    double seconds = 0;

    // Decoded frames not yet handed out; the first is frame `pendingStart`
    // + `pendingUsed`.
    std::vector<float> pending;
    std::size_t pendingUsed = 0;
    std::int64_t nextIndex = 0; // frame index of the next decoded sample
    std::int64_t skipUntil = 0; // decoded frames before this are dropped
    bool draining = false;
    bool ended = false;

    explicit Impl(QByteArray data)
        : loader(std::move(data))
    {
    }

    std::size_t channels() const { return std::size_t(output.channels); }
    std::size_t pendingFrames() const { return pending.size() / channels() - pendingUsed; }

    // Appends the current frame, as float interleaved in `output`, to
    // `pending`. False when it cannot be converted.
    bool convertFrame()
    {
        const int count = frame->nb_samples;
        const int frameChannels = frame->ch_layout.nb_channels;
        const auto sampleFormat = AVSampleFormat(frame->format);
        const std::size_t base = pending.size();
        // One float channel at the output's rate is already what we hand out.
        if (frameChannels == 1 && output.channels == 1 && frame->sample_rate == output.sampleRate
            && (sampleFormat == AV_SAMPLE_FMT_FLT || sampleFormat == AV_SAMPLE_FMT_FLTP)) {
            pending.resize(base + std::size_t(count));
            std::memcpy(pending.data() + base, frame->data[0], std::size_t(count) * sizeof(float));
            return true;
        }
        if (!resampler || resamplerFormat != frame->format || resamplerRate != frame->sample_rate || resamplerChannels != frameChannels) {
            AVChannelLayout outLayout{};
            av_channel_layout_default(&outLayout, output.channels);
            SwrContext* raw = nullptr;
            int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, output.sampleRate, &frame->ch_layout, sampleFormat,
                                         frame->sample_rate, 0, nullptr);
            resampler.reset(raw);
            av_channel_layout_uninit(&outLayout);
            if (rc >= 0)
                rc = swr_init(resampler.get());
            if (rc < 0) {
                resampler.reset();
                return false;
            }
            resamplerFormat = frame->format;
            resamplerRate = frame->sample_rate;
            resamplerChannels = frameChannels;
        }
        const int capacity = swr_get_out_samples(resampler.get(), count);
        if (capacity < 0)
            return false;
        pending.resize(base + std::size_t(capacity) * channels());
        auto* out = reinterpret_cast<std::uint8_t*>(pending.data() + base);
        const int converted = swr_convert(resampler.get(), &out, capacity, const_cast<const std::uint8_t**>(frame->extended_data), count);
        pending.resize(base + std::size_t(std::max(converted, 0)) * channels());
        return converted >= 0;
    }

    // Decodes the next frame into `pending`, dropping what lies before
    // `skipUntil`. False at the end of the audio.
    bool decodeMore()
    {
        while (!ended) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0) {
                const std::int64_t timestamp = frame->best_effort_timestamp;
                if (timestamp != AV_NOPTS_VALUE)
                    nextIndex = av_rescale_q(timestamp, stream->time_base, AVRational{1, output.sampleRate});
                const std::int64_t first = nextIndex;
                // Drop what the buffer already handed out, then convert.
                if (pendingUsed > 0) {
                    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(pendingUsed * channels()));
                    pendingUsed = 0;
                }
                const std::size_t before = pending.size() / channels();
                const bool converted = convertFrame();
                const std::size_t added = pending.size() / channels() - before;
                nextIndex = first + std::int64_t(added);
                av_frame_unref(frame.get());
                if (!converted)
                    continue;
                // The part before a seek target goes.
                if (first < skipUntil) {
                    const auto drop = std::size_t(std::min<std::int64_t>(skipUntil - first, std::int64_t(added)));
                    pending.erase(pending.begin() + std::ptrdiff_t(before * channels()),
                                  pending.begin() + std::ptrdiff_t((before + drop) * channels()));
                }
                if (pendingFrames() > 0)
                    return true;
                continue;
            }
            if (received == AVERROR_EOF) {
                ended = true;
                break;
            }
            if (received != AVERROR(EAGAIN))
                return false;
            if (draining) {
                ended = true;
                break;
            }
            const int read = av_read_frame(format.get(), packet.get());
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream->index)
                avcodec_send_packet(codec.get(), packet.get()); // a packet that fails is skipped
            av_packet_unref(packet.get());
        }
        return false;
    }
};

MeetingAudioDecoder::MeetingAudioDecoder(QByteArray data, std::int64_t meetingID)
    : m_impl(std::make_unique<Impl>(std::move(data)))
{
    Impl& d = *m_impl;
    try {
        d.format = d.loader.openFormat(SegmentLoader::meetingAudioUrl(meetingID));
    } catch (const std::exception& e) {
        throw MeetingAudioDecodeError(e.what());
    }
    const int index = av_find_best_stream(d.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        throw MeetingAudioDecodeError("no audio track");
    d.stream = d.format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(d.stream->codecpar->codec_id);
    if (!decoder)
        throw MeetingAudioDecodeError("no decoder for the audio track");
    d.codec.reset(avcodec_alloc_context3(decoder));
    d.packet.reset(av_packet_alloc());
    d.frame.reset(av_frame_alloc());
    if (!d.codec || !d.packet || !d.frame)
        throw std::bad_alloc();
    if (avcodec_parameters_to_context(d.codec.get(), d.stream->codecpar) < 0)
        throw MeetingAudioDecodeError("cannot describe the audio track");
    d.codec->pkt_timebase = d.stream->time_base;
    d.codec->thread_count = 1;
    if (const int rc = avcodec_open2(d.codec.get(), decoder, nullptr); rc < 0)
        throw MeetingAudioDecodeError("cannot start the audio decoder: " + ffmpeg::errorText(rc));

    const int rate = d.codec->sample_rate;
    const int channels = d.codec->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0 || channels > 8)
        throw MeetingAudioDecodeError("unsupported audio track");
    d.output = PcmFormat{SampleFormat::Float32, rate, channels};

    if (d.stream->duration != AV_NOPTS_VALUE && d.stream->duration > 0)
        d.frames = av_rescale_q(d.stream->duration, d.stream->time_base, AVRational{1, rate});
    else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        d.frames = av_rescale_q(d.format->duration, AV_TIME_BASE_Q, AVRational{1, rate});
    d.seconds = double(d.frames) / rate;
}

MeetingAudioDecoder::~MeetingAudioDecoder() = default;

const PcmFormat& MeetingAudioDecoder::format() const
{
    return m_impl->output;
}

double MeetingAudioDecoder::duration() const
{
    return m_impl->seconds;
}

std::int64_t MeetingAudioDecoder::frameCount() const
{
    return m_impl->frames;
}

void MeetingAudioDecoder::seek(std::int64_t target)
{
    Impl& d = *m_impl;
    target = std::clamp<std::int64_t>(target, 0, d.frames);
    // Not clamped at 0: the encoder's priming frame lies before 0, and the
    // first real frame needs it as much as any other needs its forerunner.
    const std::int64_t from = target - kPrerollFrames;
    const std::int64_t timestamp = av_rescale_q(from, AVRational{1, d.output.sampleRate}, d.stream->time_base);
    if (av_seek_frame(d.format.get(), d.stream->index, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(d.format.get(), d.stream->index, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    avcodec_flush_buffers(d.codec.get());
    if (d.resampler)
        swr_init(d.resampler.get()); // forgets the old position's history
    d.pending.clear();
    d.pendingUsed = 0;
    d.nextIndex = from;
    d.skipUntil = target;
    d.draining = false;
    d.ended = false;
}

std::size_t MeetingAudioDecoder::read(float* out, std::size_t count)
{
    Impl& d = *m_impl;
    std::size_t filled = 0;
    while (filled < count) {
        if (d.pendingFrames() == 0 && !d.decodeMore())
            break;
        const std::size_t n = std::min(count - filled, d.pendingFrames());
        std::memcpy(out + filled * d.channels(), d.pending.data() + d.pendingUsed * d.channels(), n * d.channels() * sizeof(float));
        d.pendingUsed += n;
        filled += n;
    }
    return filled;
}

} // namespace tavrik
