#include "recorder/RecordingWriter.h"

#include "common/Log.h"
#include "common/SerialQueue.h"
#include "platform/FfmpegAudio.h"
#include "platform/FfmpegFileIo.h"
#include "platform/audio/OwnPlayback.h"
#include "recorder/RecorderError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include <unistd.h>

namespace tavrik {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIoBufferSize = 256 * 1024;
constexpr int kVideoTimeScale = 90'000;
constexpr int kFramesPerSecond = 30; // the capture's most; a hint for rate control
// The last frame's duration and the packets' own: the next frame's time is
// not known when a packet comes out, and the muxer measures every sample but
// the last from the next one's time.
constexpr std::int64_t kNominalFrameTicks = kVideoTimeScale / kFramesPerSecond;
// x264's frame threads: each holds a frame back, and more than this gains
// nothing at the capture's rate.
constexpr int kEncoderThreads = 4;

constexpr std::size_t kVideoQueueDepth = 6;
// Sound waiting for the encoder, per writer: about 20 s of 4,096-frame
// blocks at 48 kHz from both inputs.
constexpr std::size_t kAudioQueueDepth = 256;
// Sound heard before the first frame is kept this long in case the frame was
// grabbed before the sound was handed on.
constexpr auto kEarlySoundKept = std::chrono::seconds(2);
// Buffers are stamped when they are handed on, not when they were heard:
// differences below this are delivery jitter, not gaps or overlaps.
constexpr double kPlacementTolerance = 0.1; // seconds
// A track this far behind the video has a source that went quiet; it is
// filled with silence up to kQuietFillLag behind, so the file stays
// interleaved and sound arriving late still finds its place.
constexpr double kQuietLag = 1.0; // seconds
constexpr double kQuietFillLag = 0.5; // seconds
constexpr std::size_t kDelaySamples = 1024;

[[noreturn]] void cannotStart(const char* what, int code)
{
    qCWarning(lcRecorder, "Recording writer not started: %s: %s", what, ffmpeg::errorText(code).c_str());
    throw RecorderError(3);
}

// One sound track: packed float input made planar for the AAC encoder, which
// takes whole frames of its own size from the FIFO.
struct AudioTrack {
    PcmFormat format;
    ffmpeg::CodecContext codec;
    AVStream* stream = nullptr;
    ffmpeg::Resampler planar;
    ffmpeg::AudioFifo fifo;
    ffmpeg::Frame frame; // one encoder frame
    ffmpeg::Frame converted; // scratch for the resampler's output
    std::int64_t next = 0; // samples on the movie's timeline handed to the FIFO
    std::int64_t pts = 0; // samples handed to the encoder
    bool heard = false; // some input was placed
    bool reportedFormat = false;
};

struct Item {
    enum class Kind { video, audio } kind;
    RecordingFramePtr frame;
    RecordingWriter::Track track = RecordingWriter::Track::system;
    PcmBuffer buffer;
    Clock::time_point time; // a frame's grab time; a buffer's last heard frame
    Clock::time_point queued;
};

} // namespace

struct RecordingWriter::Impl {
    Config config;
    QString path;
    fileops::Fd file;
    int fd = -1; // read by the I/O context
    ffmpeg::IoContext io;
    ffmpeg::OutputFormat format;
    ffmpeg::CodecContext video;
    AVStream* videoStream = nullptr;
    ffmpeg::Frame picture;
    ffmpeg::Packet packet;
    std::unique_ptr<AudioTrack> system;
    std::unique_ptr<AudioTrack> microphone;

    // Producers' side, under `mutex`.
    std::mutex mutex;
    std::deque<Item> inbox;
    std::size_t videoWaiting = 0;
    std::size_t audioWaiting = 0;
    bool drainQueued = false;
    bool closed = false; // finish() began: nothing more is taken
    ownPlayback::Trail systemTrail;
    std::vector<std::uint32_t> delays; // microseconds, a ring of kDelaySamples
    std::size_t delayNext = 0;

    std::atomic<std::uint64_t> offered{0};
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> dropped{0};

    // Encoder thread only.
    std::optional<Clock::time_point> start; // the first frame's grab time
    std::int64_t lastPts = -1;
    std::deque<Item> early; // sound before the first frame
    bool failed = false;

    // Declared last: its thread stops before the encoder state goes.
    SerialQueue queue{QStringLiteral("com.tavrik.Tavrik.recorder.writer")};

    void open();
    std::unique_ptr<AudioTrack> openAudio(PcmFormat trackFormat, int bitRate);

    void enqueue(Item item);
    void drain();
    void process(Item& item);
    void encodeVideo(const Item& item);
    void placeAudio(AudioTrack& track, const PcmBuffer& buffer, Clock::time_point heard);
    void fillSilence(AudioTrack& track, std::int64_t frames);
    void pushSamples(AudioTrack& track, const float* interleaved, int frames);
    void encodeAudio(AudioTrack& track, bool last);
    void send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
    void writeFailed(const char* what, int code);
    std::int64_t samplesAt(Clock::time_point time, int rate) const;
    AudioTrack* track(Track which) const { return which == Track::system ? system.get() : microphone.get(); }
    QString finish();
    void closeFile();
};

std::int64_t RecordingWriter::videoBitRate(int width, int height)
{
    return std::clamp<std::int64_t>(std::int64_t(width) * height * 3, 2'500'000, 8'000'000);
}

RecordingWriter::RecordingWriter(fileops::Fd file, QString path, const Config& config)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    if (config.width <= 0 || config.height <= 0 || config.width % 2 || config.height % 2) {
        qCWarning(lcRecorder, "Recording writer not started: %dx%d is no even size", config.width, config.height);
        throw RecorderError(3);
    }
    d.config = config;
    d.path = std::move(path);
    d.file = std::move(file);
    d.fd = d.file.get();
    d.delays.reserve(kDelaySamples);
    d.open();
}

RecordingWriter::~RecordingWriter()
{
    m_impl->queue.stop(SerialQueue::StopMode::Discard);
}

void RecordingWriter::Impl::open()
{
    io = ffmpeg::descriptorOutput(&fd, kIoBufferSize);
    AVFormatContext* muxer = nullptr;
    if (const int rc = avformat_alloc_output_context2(&muxer, nullptr, "mov", nullptr); rc < 0)
        cannotStart("no QuickTime muxer", rc);
    format.reset(muxer);
    format->url = av_strdup(QFile::encodeName(path).constData());
    if (!format->url)
        throw std::bad_alloc();
    format->pb = io.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        cannotStart("no H.264 encoder", AVERROR_ENCODER_NOT_FOUND);
    video.reset(avcodec_alloc_context3(encoder));
    if (!video)
        throw std::bad_alloc();
    video->width = config.width;
    video->height = config.height;
    // The capture converts to NV12, which x264 takes as it is.
    video->pix_fmt = AV_PIX_FMT_NV12;
    video->time_base = AVRational{1, kVideoTimeScale};
    video->framerate = AVRational{kFramesPerSecond, 1};
    video->gop_size = kMaxKeyFrameInterval;
    const std::int64_t bitRate = videoBitRate(config.width, config.height);
    video->bit_rate = bitRate;
    // A busy screen may take half as much again for a moment, over two seconds.
    video->rc_max_rate = bitRate * 3 / 2;
    video->rc_buffer_size = int(std::min<std::int64_t>(bitRate * 2, INT32_MAX));
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "preset", "veryfast", 0);
    av_dict_set(&rawOptions, "profile", "high", 0);
    // Encoded as it comes: no B-frames and no look-ahead, so a frame does
    // not wait for later ones, and about half the CPU of the preset's
    // defaults on a busy screen (the capture's budget is 1.5 cores in all).
    av_dict_set(&rawOptions, "x264-params", "bframes=0:rc-lookahead=0:sync-lookahead=0:mbtree=0", 0);
    video->thread_count = kEncoderThreads;
    const int opened = avcodec_open2(video.get(), encoder, &rawOptions);
    const ffmpeg::Dictionary unused(rawOptions);
    if (opened < 0)
        cannotStart("cannot start the H.264 encoder", opened);
    videoStream = avformat_new_stream(format.get(), nullptr);
    if (!videoStream)
        throw std::bad_alloc();
    videoStream->time_base = video->time_base;
    if (const int rc = avcodec_parameters_from_context(videoStream->codecpar, video.get()); rc < 0)
        cannotStart("cannot describe the video track", rc);

    // Tracks in the order video, system sound, microphone.
    if (config.systemAudio)
        system = openAudio(kSystemFormat, kSystemBitRate);
    if (config.microphone)
        microphone = openAudio(kMicrophoneFormat, kMicrophoneBitRate);

    AVDictionary* muxerOptions = nullptr;
    av_dict_set_int(&muxerOptions, "video_track_timescale", kVideoTimeScale, 0);
    const int header = avformat_write_header(format.get(), &muxerOptions);
    const ffmpeg::Dictionary unusedMuxerOptions(muxerOptions);
    if (header < 0)
        cannotStart("cannot start the movie", header);

    picture.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!picture || !packet)
        throw std::bad_alloc();
}

std::unique_ptr<AudioTrack> RecordingWriter::Impl::openAudio(PcmFormat trackFormat, int bitRate)
{
    auto track = std::make_unique<AudioTrack>();
    track->format = trackFormat;
    const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
    if (!encoder)
        cannotStart("no AAC encoder", AVERROR_ENCODER_NOT_FOUND);
    track->codec.reset(avcodec_alloc_context3(encoder));
    if (!track->codec)
        throw std::bad_alloc();
    AVCodecContext* codec = track->codec.get();
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = trackFormat.sampleRate;
    av_channel_layout_default(&codec->ch_layout, trackFormat.channels);
    codec->bit_rate = bitRate;
    codec->time_base = AVRational{1, trackFormat.sampleRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int rc = avcodec_open2(codec, encoder, nullptr); rc < 0)
        cannotStart("cannot start the AAC encoder", rc);
    track->stream = avformat_new_stream(format.get(), nullptr);
    if (!track->stream)
        throw std::bad_alloc();
    track->stream->time_base = codec->time_base;
    if (const int rc = avcodec_parameters_from_context(track->stream->codecpar, codec); rc < 0)
        cannotStart("cannot describe a sound track", rc);

    SwrContext* raw = nullptr;
    if (const int rc = swr_alloc_set_opts2(&raw, &codec->ch_layout, AV_SAMPLE_FMT_FLTP, codec->sample_rate, &codec->ch_layout,
                                           AV_SAMPLE_FMT_FLT, codec->sample_rate, 0, nullptr);
        rc < 0)
        cannotStart("cannot convert sound", rc);
    track->planar.reset(raw);
    if (const int rc = swr_init(raw); rc < 0)
        cannotStart("cannot convert sound", rc);
    track->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, trackFormat.channels, codec->frame_size * 8));
    track->frame.reset(av_frame_alloc());
    track->converted.reset(av_frame_alloc());
    if (!track->fifo || !track->frame || !track->converted)
        throw std::bad_alloc();
    track->frame->format = AV_SAMPLE_FMT_FLTP;
    track->frame->sample_rate = codec->sample_rate;
    track->frame->nb_samples = codec->frame_size;
    if (av_channel_layout_copy(&track->frame->ch_layout, &codec->ch_layout) < 0 || av_frame_get_buffer(track->frame.get(), 0) < 0)
        throw std::bad_alloc();
    return track;
}

void RecordingWriter::appendVideo(const RecordingFramePtr& frame)
{
    Impl& d = *m_impl;
    d.offered.fetch_add(1, std::memory_order_relaxed);
    if (!frame) {
        d.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    d.enqueue(Item{Item::Kind::video, frame, Track::system, {}, frame->time, Clock::now()});
}

void RecordingWriter::appendAudio(Track track, const PcmBuffer& buffer, std::optional<Clock::time_point> time)
{
    Impl& d = *m_impl;
    const Clock::time_point heard = time.value_or(Clock::now());
    if (!d.track(track) || buffer.isEmpty())
        return;
    d.enqueue(Item{Item::Kind::audio, nullptr, track, buffer, heard, heard});
}

void RecordingWriter::Impl::enqueue(Item item)
{
    std::lock_guard lock(mutex);
    if (closed) {
        if (item.kind == Item::Kind::video)
            dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (item.kind == Item::Kind::video) {
        if (videoWaiting >= kVideoQueueDepth) {
            // The encoder is behind: the oldest waiting frame goes, so the
            // movie keeps the newest picture.
            const auto oldest = std::find_if(inbox.begin(), inbox.end(), [](const Item& i) { return i.kind == Item::Kind::video; });
            inbox.erase(oldest);
            --videoWaiting;
            dropped.fetch_add(1, std::memory_order_relaxed);
        }
        ++videoWaiting;
    } else {
        // Decided as the buffer arrives: the trail counts this input's buffers.
        if (item.track == Track::system && systemTrail.silences())
            std::memset(item.buffer.data.data(), 0, item.buffer.data.size());
        if (audioWaiting >= kAudioQueueDepth) {
            const auto oldest = std::find_if(inbox.begin(), inbox.end(), [](const Item& i) { return i.kind == Item::Kind::audio; });
            inbox.erase(oldest);
            --audioWaiting;
        }
        ++audioWaiting;
    }
    inbox.push_back(std::move(item));
    if (!drainQueued) {
        drainQueued = true;
        queue.async([this] { drain(); });
    }
}

// On the encoder thread: everything that arrived, in order of arrival.
void RecordingWriter::Impl::drain()
{
    for (;;) {
        Item item;
        {
            std::lock_guard lock(mutex);
            if (inbox.empty()) {
                drainQueued = false;
                return;
            }
            item = std::move(inbox.front());
            inbox.pop_front();
            if (item.kind == Item::Kind::video)
                --videoWaiting;
            else
                --audioWaiting;
        }
        try {
            process(item);
        } catch (const std::exception& e) {
            // Out of memory: the movie stops here, and finish reports it.
            if (item.kind == Item::Kind::video)
                dropped.fetch_add(1, std::memory_order_relaxed);
            qCWarning(lcRecorder, "Recording stopped writing: %s", e.what());
            failed = true;
        }
    }
}

void RecordingWriter::Impl::process(Item& item)
{
    if (item.kind == Item::Kind::video) {
        encodeVideo(item);
        return;
    }
    AudioTrack* target = track(item.track);
    if (!start) {
        early.push_back(std::move(item));
        while (early.front().time + kEarlySoundKept < early.back().time)
            early.pop_front();
        return;
    }
    placeAudio(*target, item.buffer, item.time);
}

std::int64_t RecordingWriter::Impl::samplesAt(Clock::time_point time, int rate) const
{
    return std::llround(std::chrono::duration<double>(time - *start).count() * rate);
}

void RecordingWriter::Impl::encodeVideo(const Item& item)
{
    const RecordingFrame& frame = *item.frame;
    const std::size_t lumaBytes = std::size_t(config.width) * std::size_t(config.height);
    if (failed || frame.size != QSize(config.width, config.height) || frame.nv12.size() < lumaBytes + lumaBytes / 2) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const bool first = !start;
    const std::int64_t pts =
        first ? 0 : std::int64_t(std::llround(std::chrono::duration<double>(frame.time - *start).count() * kVideoTimeScale));
    if (!first && pts <= lastPts) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }

    // The encoder reads the capture's own bytes; the buffer keeps the frame
    // alive for as long as FFmpeg holds a reference.
    auto* keep = new RecordingFramePtr(item.frame);
    AVBufferRef* bytes = av_buffer_create(
        const_cast<std::uint8_t*>(frame.nv12.data()), frame.nv12.size(),
        [](void* opaque, std::uint8_t*) { delete static_cast<RecordingFramePtr*>(opaque); }, keep, AV_BUFFER_FLAG_READONLY);
    if (!bytes) {
        delete keep;
        dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    AVFrame* p = picture.get();
    p->buf[0] = bytes;
    p->data[0] = bytes->data;
    p->data[1] = bytes->data + lumaBytes;
    p->linesize[0] = config.width;
    p->linesize[1] = config.width;
    p->format = AV_PIX_FMT_NV12;
    p->width = config.width;
    p->height = config.height;
    p->color_range = video->color_range;
    p->colorspace = video->colorspace;
    p->pts = pts;
    const int sent = avcodec_send_frame(video.get(), p);
    av_frame_unref(p);
    if (sent < 0) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        writeFailed("cannot encode a frame", sent);
        return;
    }
    written.fetch_add(1, std::memory_order_relaxed);
    {
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - item.queued).count();
        std::lock_guard lock(mutex);
        const auto value = std::uint32_t(std::clamp<std::int64_t>(delay, 0, UINT32_MAX));
        if (delays.size() < kDelaySamples)
            delays.push_back(value);
        else
            delays[delayNext] = value;
        delayNext = (delayNext + 1) % kDelaySamples;
    }
    lastPts = pts;
    if (first) {
        start = frame.time;
        for (Item& sound : early)
            placeAudio(*track(sound.track), sound.buffer, sound.time);
        early.clear();
    }
    send(video.get(), videoStream, nullptr);

    for (AudioTrack* sound : {system.get(), microphone.get()}) {
        if (!sound)
            continue;
        const int rate = sound->format.sampleRate;
        const std::int64_t now = pts * rate / kVideoTimeScale;
        if (now - sound->next > std::int64_t(kQuietLag * rate))
            fillSilence(*sound, now - std::int64_t(kQuietFillLag * rate) - sound->next);
    }
}

void RecordingWriter::Impl::placeAudio(AudioTrack& track, const PcmBuffer& buffer, Clock::time_point heard)
{
    if (failed)
        return;
    if (buffer.format != track.format) {
        if (!track.reportedFormat) {
            track.reportedFormat = true;
            qCWarning(lcRecorder, "Sound in another format than its track's is left out");
        }
        return;
    }
    const auto frames = std::int64_t(buffer.frameCount());
    const std::int64_t end = samplesAt(heard, track.format.sampleRate);
    const std::int64_t begin = end - frames;
    const auto tolerance = std::int64_t(kPlacementTolerance * track.format.sampleRate);
    std::int64_t skip = 0;
    if (!track.heard || begin > track.next + tolerance || begin < track.next - tolerance) {
        if (begin > track.next)
            fillSilence(track, begin - track.next);
        else
            skip = track.next - begin; // before the first frame, or already covered
    }
    if (skip >= frames)
        return;
    track.heard = true;
    pushSamples(track, buffer.floats().data() + skip * track.format.channels, int(frames - skip));
}

void RecordingWriter::Impl::fillSilence(AudioTrack& track, std::int64_t frames)
{
    static const std::vector<float> zeros(4096);
    void* planes[AV_NUM_DATA_POINTERS] = {};
    for (int c = 0; c < track.format.channels; ++c)
        planes[c] = const_cast<float*>(zeros.data());
    while (frames > 0 && !failed) {
        const int n = int(std::min<std::int64_t>(frames, std::int64_t(zeros.size())));
        if (av_audio_fifo_write(track.fifo.get(), planes, n) < n)
            throw std::bad_alloc();
        track.next += n;
        frames -= n;
        encodeAudio(track, false);
    }
}

void RecordingWriter::Impl::pushSamples(AudioTrack& track, const float* interleaved, int frames)
{
    AVFrame* out = track.converted.get();
    av_frame_unref(out);
    out->format = AV_SAMPLE_FMT_FLTP;
    out->nb_samples = frames;
    if (av_channel_layout_copy(&out->ch_layout, &track.codec->ch_layout) < 0 || av_frame_get_buffer(out, 0) < 0)
        throw std::bad_alloc();
    const auto* in = reinterpret_cast<const std::uint8_t*>(interleaved);
    const int converted = swr_convert(track.planar.get(), out->data, frames, &in, frames);
    if (converted < 0) {
        writeFailed("cannot convert sound", converted);
        return;
    }
    if (av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(out->data), converted) < converted)
        throw std::bad_alloc();
    track.next += converted;
    encodeAudio(track, false);
}

void RecordingWriter::Impl::encodeAudio(AudioTrack& track, bool last)
{
    const int frameSize = track.codec->frame_size;
    AVFrame* frame = track.frame.get();
    for (;;) {
        const int available = av_audio_fifo_size(track.fifo.get());
        if (failed || available == 0 || (available < frameSize && !last))
            return;
        if (const int rc = av_frame_make_writable(frame); rc < 0)
            throw std::bad_alloc();
        const int n = std::min(available, frameSize);
        frame->nb_samples = frameSize;
        av_samples_set_silence(frame->data, 0, frameSize, track.format.channels, AV_SAMPLE_FMT_FLTP);
        av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(frame->data), n);
        if (track.codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)
            frame->nb_samples = n;
        frame->pts = track.pts;
        track.pts += frame->nb_samples;
        send(track.codec.get(), track.stream, frame);
    }
}

// Hands a frame to its encoder (none: only collect what is ready; the end
// is sent by finish) and writes the packets that come out.
void RecordingWriter::Impl::send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
{
    if (frame) {
        if (const int rc = avcodec_send_frame(codec, frame); rc < 0) {
            writeFailed("cannot encode sound", rc);
            return;
        }
    }
    AVPacket* out = packet.get();
    for (;;) {
        const int received = avcodec_receive_packet(codec, out);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        if (received < 0) {
            writeFailed("cannot encode", received);
            return;
        }
        if (out->duration == 0 && codec == video.get())
            out->duration = kNominalFrameTicks;
        av_packet_rescale_ts(out, codec->time_base, stream->time_base);
        out->stream_index = stream->index;
        const int rc = av_interleaved_write_frame(format.get(), out);
        av_packet_unref(out);
        if (rc < 0) {
            writeFailed("cannot write the movie", rc);
            return;
        }
    }
}

void RecordingWriter::Impl::writeFailed(const char* what, int code)
{
    if (!failed)
        qCWarning(lcRecorder, "Recording stopped writing: %s: %s", what, ffmpeg::errorText(code).c_str());
    failed = true;
}

void RecordingWriter::Impl::closeFile()
{
    format.reset();
    io.reset();
    try {
        if (file.valid())
            file.close(path);
    } catch (const std::system_error& e) {
        writeFailed("cannot close the movie", AVERROR(e.code().value()));
    }
}

QString RecordingWriter::Impl::finish()
{
    early.clear();
    if (written.load() == 0) {
        closeFile();
        ::unlink(QFile::encodeName(path).constData());
        throw RecorderError(2, QStringLiteral("Nothing was recorded."));
    }
    if (!failed) {
        if (const int rc = avcodec_send_frame(video.get(), nullptr); rc < 0)
            writeFailed("cannot end the video", rc);
        send(video.get(), videoStream, nullptr);
    }
    // Each sound track runs to the end of the last frame, so a quiet source
    // still has its track and the tracks end together.
    for (AudioTrack* sound : {system.get(), microphone.get()}) {
        if (!sound || failed)
            continue;
        const std::int64_t end = (lastPts + kNominalFrameTicks) * sound->format.sampleRate / kVideoTimeScale;
        if (end > sound->next)
            fillSilence(*sound, end - sound->next);
        encodeAudio(*sound, true);
        if (const int rc = avcodec_send_frame(sound->codec.get(), nullptr); rc < 0)
            writeFailed("cannot end a sound track", rc);
        send(sound->codec.get(), sound->stream, nullptr);
    }
    if (!failed) {
        if (const int rc = av_write_trailer(format.get()); rc < 0)
            writeFailed("cannot complete the movie", rc);
        avio_flush(io.get());
        if (!failed && io->error < 0)
            writeFailed("cannot write the movie", io->error);
        if (!failed && ::fsync(fd) != 0)
            writeFailed("cannot write the movie", AVERROR(errno));
    }
    closeFile();
    if (failed)
        throw RecorderError(3);
    return path;
}

QString RecordingWriter::finish()
{
    Impl& d = *m_impl;
    {
        std::lock_guard lock(d.mutex);
        if (d.closed)
            throw RecorderError(3);
        d.closed = true;
    }
    QString result;
    std::exception_ptr error;
    // Behind every sample already queued.
    d.queue.sync([&] {
        try {
            result = d.finish();
        } catch (...) {
            error = std::current_exception();
        }
    });
    d.queue.stop();
    if (error)
        std::rethrow_exception(error);
    return result;
}

RecordingWriter::Counts RecordingWriter::counts() const
{
    Impl& d = *m_impl;
    Counts counts;
    counts.framesOffered = d.offered.load();
    counts.framesWritten = d.written.load();
    counts.framesDropped = d.dropped.load();
    std::vector<std::uint32_t> delays;
    {
        std::lock_guard lock(d.mutex);
        delays = d.delays;
    }
    if (!delays.empty()) {
        const auto at = delays.begin() + std::ptrdiff_t(delays.size() * 95 / 100);
        std::nth_element(delays.begin(), at, delays.end());
        counts.encodeDelayP95 = std::chrono::microseconds(*at);
    }
    return counts;
}

} // namespace tavrik
