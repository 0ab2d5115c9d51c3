#include "capture/SegmentDecoder.h"

#include "platform/FfmpegHandles.h"
#include "storage/SegmentLoader.h"

#include <QFile>
#include <QThread>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tavrik {

namespace {

// Frame threads beyond this add memory (a frame each) for little gain: a
// group of pictures is one chain of frames that each wait on the last.
constexpr int kMostDecoderThreads = 8;
// Below this a picture's pixels come from the ordinary heap.
constexpr std::size_t kMappedPictureBytes = 1 << 20;
// Freed blocks kept for reuse: a few full pictures, and the frames a decoder
// with its most threads holds at once.
constexpr std::size_t kKeptPictureBlocks = 3;
constexpr std::size_t kKeptFrameBlocks = 24;
// Opened decoders kept after their segment closes.
constexpr std::size_t kSpareDecoders = 2;
// Bytes after each plane that the decoder's vector code may read past its end.
constexpr std::size_t kPlanePadding = 64;
constexpr std::size_t kPlaneAlignment = 64;

std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

// Memory written for the first time costs far more than decoding a frame or
// converting a picture into it: each page is faulted in and cleared. So the
// blocks of freed frames and pictures are kept for the next ones (the oldest
// leaves when too many are idle), and a fresh block is mapped in one go.
class BlockPool {
public:
    explicit BlockPool(std::size_t kept)
        : m_kept(kept)
    {
    }

    void* take(std::size_t length)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto it = std::find_if(m_idle.rbegin(), m_idle.rend(), [&](const Block& b) { return b.length == length; });
            if (it != m_idle.rend()) {
                void* data = it->data;
                m_idle.erase(std::next(it).base());
                return data;
            }
        }
        void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        return data == MAP_FAILED ? nullptr : data;
    }

    void give(void* data, std::size_t length)
    {
        Block dropped{data, length};
        {
            std::lock_guard lock(m_mutex);
            m_idle.push_back(dropped);
            if (m_idle.size() <= m_kept)
                return;
            dropped = m_idle.front();
            m_idle.erase(m_idle.begin());
        }
        munmap(dropped.data, dropped.length);
    }

    void releaseIdle()
    {
        std::vector<Block> idle;
        {
            std::lock_guard lock(m_mutex);
            idle.swap(m_idle);
        }
        for (const Block& block : idle)
            munmap(block.data, block.length);
    }

private:
    struct Block {
        void* data;
        std::size_t length;
    };
    std::mutex m_mutex;
    std::vector<Block> m_idle;
    const std::size_t m_kept;
};

// Never destroyed: pictures and frames may be freed during exit.
BlockPool& picturePool()
{
    static auto* pool = new BlockPool(kKeptPictureBlocks);
    return *pool;
}

// Keeps nothing: every block is mapped anew and unmapped when freed.
BlockPool& freshPicturePool()
{
    static auto* pool = new BlockPool(0);
    return *pool;
}

BlockPool& framePool()
{
    static auto* pool = new BlockPool(kKeptFrameBlocks);
    return *pool;
}

struct PictureBlock {
    BlockPool* pool;
    void* data;
    std::size_t length;
};

void givePictureBack(void* info)
{
    auto* block = static_cast<PictureBlock*>(info);
    block->pool->give(block->data, block->length);
    delete block;
}

QImage blankPicture(QSize size, BlockPool& pool)
{
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const std::size_t length = std::size_t(bytesPerLine) * std::size_t(size.height());
    if (length < kMappedPictureBytes)
        return QImage(size, QImage::Format_RGB32);
    void* data = pool.take(length);
    if (!data)
        return QImage(size, QImage::Format_RGB32);
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, QImage::Format_RGB32, givePictureBack,
                  new PictureBlock{&pool, data, length});
}

void giveFrameBack(void* opaque, uint8_t* data)
{
    framePool().give(data, reinterpret_cast<std::uintptr_t>(opaque));
}

// The decoder's frames in pooled blocks instead of its own pools, which a
// new decoder fills afresh (and clears) for every segment opened.
int frameBuffer(AVCodecContext* codec, AVFrame* frame, int flags)
{
    if (codec->codec_type != AVMEDIA_TYPE_VIDEO || !(codec->codec->capabilities & AV_CODEC_CAP_DR1))
        return avcodec_default_get_buffer2(codec, frame, flags);
    const auto format = AVPixelFormat(frame->format);
    int width = frame->width;
    int height = frame->height;
    int strideAlignment[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(codec, &width, &height, strideAlignment);
    // A width a multiple of 128 keeps every plane's lines on 64-byte bounds.
    int linesizes[4] = {};
    if (av_image_fill_linesizes(linesizes, format, int(roundUp(std::size_t(width), 2 * kPlaneAlignment))) < 0)
        return AVERROR(EINVAL);
    const ptrdiff_t strides[4] = {linesizes[0], linesizes[1], linesizes[2], linesizes[3]};
    std::size_t planeSizes[4] = {};
    if (av_image_fill_plane_sizes(planeSizes, format, height, strides) < 0)
        return AVERROR(EINVAL);
    std::size_t offsets[4] = {};
    std::size_t length = 0;
    for (int i = 0; i < 4 && planeSizes[i] > 0; ++i) {
        offsets[i] = length;
        length += roundUp(planeSizes[i] + kPlanePadding, kPlaneAlignment);
    }
    length = roundUp(length, std::size_t(getpagesize()));
    auto* data = static_cast<uint8_t*>(framePool().take(length));
    if (!data)
        return AVERROR(ENOMEM);
    frame->buf[0] = av_buffer_create(data, length, giveFrameBack, reinterpret_cast<void*>(std::uintptr_t(length)), 0);
    if (!frame->buf[0]) {
        framePool().give(data, length);
        return AVERROR(ENOMEM);
    }
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = planeSizes[i] > 0 ? data + offsets[i] : nullptr;
        frame->linesize[i] = planeSizes[i] > 0 ? linesizes[i] : 0;
    }
    frame->extended_data = frame->data;
    return 0;
}

// Parameters that make two opened decoders interchangeable.
QByteArray decoderKey(const AVCodecParameters& p, AVRational timeBase)
{
    const int fields[] = {int(p.codec_id),
                          int(p.codec_tag),
                          p.format,
                          p.profile,
                          p.level,
                          p.width,
                          p.height,
                          p.sample_aspect_ratio.num,
                          p.sample_aspect_ratio.den,
                          int(p.field_order),
                          int(p.color_range),
                          int(p.color_primaries),
                          int(p.color_trc),
                          int(p.color_space),
                          int(p.chroma_location),
                          p.video_delay,
                          timeBase.num,
                          timeBase.den};
    QByteArray key(reinterpret_cast<const char*>(fields), sizeof fields);
    if (p.extradata)
        key.append(reinterpret_cast<const char*>(p.extradata), p.extradata_size);
    return key;
}

// Opening a decoder starts its threads and clears its tables, a good part of
// a short jump's decode, and the movies of one recording share their
// parameters; so a closed segment's decoder, flushed, serves the next
// segment opened with the same parameters (as after a seek, it starts over
// at a key frame).
class SpareDecoders {
public:
    ffmpeg::CodecContext take(const QByteArray& key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_spare.begin(), m_spare.end(), [&](const auto& spare) { return spare.first == key; });
        if (it == m_spare.end())
            return nullptr;
        ffmpeg::CodecContext codec = std::move(it->second);
        m_spare.erase(it);
        return codec;
    }

    void give(QByteArray key, ffmpeg::CodecContext codec)
    {
        avcodec_flush_buffers(codec.get()); // its frames go back to the pool
        ffmpeg::CodecContext dropped;
        std::lock_guard lock(m_mutex);
        m_spare.emplace_back(std::move(key), std::move(codec));
        if (m_spare.size() > kSpareDecoders) {
            dropped = std::move(m_spare.front().second);
            m_spare.erase(m_spare.begin());
        }
    }

    void clear()
    {
        std::vector<std::pair<QByteArray, ffmpeg::CodecContext>> spare;
        std::lock_guard lock(m_mutex);
        spare.swap(m_spare);
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<QByteArray, ffmpeg::CodecContext>> m_spare;
};

SpareDecoders& spareDecoders()
{
    static auto* spares = new SpareDecoders;
    return *spares;
}

} // namespace

void SegmentDecoder::releaseIdleMemory()
{
    // The decoders first: their flushed frames go back to the pool.
    spareDecoders().clear();
    framePool().releaseIdle();
    picturePool().releaseIdle();
}

struct SegmentDecoder::Impl {
    // Exactly one of the two owns the demuxer.
    ffmpeg::InputFormat fileFormat;
    SegmentLoader::FormatContext loaderFormat;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    ffmpeg::CodecContext codec;
    ffmpeg::Packet packet;
    ffmpeg::Frame frame;
    ffmpeg::Scaler scaler;
    QSize recordedSize;
    std::optional<QSize> maximumSize;
    Memory memory = Memory::reused;
    // Time of the last frame decoded in stream units; nothing after a seek
    // or when the decoder has been drained.
    std::optional<std::int64_t> lastTime;
    bool drained = false;
    // Set once the decoder is open and may serve another segment.
    QByteArray spareKey;

    ~Impl()
    {
        if (codec && !spareKey.isEmpty())
            spareDecoders().give(std::move(spareKey), std::move(codec));
    }

    bool setUp()
    {
        format = fileFormat ? fileFormat.get() : loaderFormat.get();
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            return false;
        stream = format->streams[index];
        packet.reset(av_packet_alloc());
        frame.reset(av_frame_alloc());
        if (!packet || !frame)
            return false;
        const QByteArray key = memory == Memory::reused ? decoderKey(*stream->codecpar, stream->time_base) : QByteArray();
        if (!key.isEmpty())
            codec = spareDecoders().take(key);
        if (!codec && !openCodec())
            return false;
        spareKey = key;
        if (!recordedSize.isValid() || recordedSize.width() > codec->width || recordedSize.height() > codec->height)
            recordedSize = QSize(codec->width, codec->height);
        return true;
    }

    bool openCodec()
    {
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder)
            return false;
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec)
            return false;
        if (avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
            return false;
        // A far jump decodes up to a group of pictures' worth of frames from
        // its key frame. Frame threads shorten that run about as far as
        // there are cores (a frame decodes while the ones before it are
        // still being finished), where slice threads barely beat one thread
        // on these movies.
        codec->thread_type = FF_THREAD_FRAME;
        codec->thread_count = std::clamp(QThread::idealThreadCount(), 1, kMostDecoderThreads);
        codec->pkt_timebase = stream->time_base;
        if (memory == Memory::reused)
            codec->get_buffer2 = frameBuffer;
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
            codec.reset();
            return false;
        }
        return true;
    }

    void seek(std::int64_t target)
    {
        av_seek_frame(format, stream->index, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec.get());
        lastTime.reset();
        drained = false;
    }

    // Whether decoding on from the last frame reaches `target` without a
    // key frame being needed: the key frame before the target is no later
    // than the frame last decoded.
    bool canDecodeOnwardTo(std::int64_t target) const
    {
        if (!lastTime || drained || *lastTime >= target)
            return false;
        const int entry = av_index_search_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
        if (entry < 0)
            return false;
        const AVIndexEntry* key = avformat_index_get_entry(stream, entry);
        return key && key->timestamp <= *lastTime;
    }

    // The next decoded frame, or false at the end of the movie or on an error.
    bool nextFrame()
    {
        for (;;) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0)
                return true;
            if (received != AVERROR(EAGAIN))
                return false;
            if (drained)
                return false;
            const int read = av_read_frame(format, packet.get());
            if (read < 0) {
                drained = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream->index)
                avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
        }
    }

    std::optional<QImage> convert()
    {
        const QSize size = fitted(recordedSize, maximumSize);
        QImage image = blankPicture(size, memory == Memory::reused ? picturePool() : freshPicturePool());
        if (image.isNull())
            return std::nullopt;
        scaler.reset(sws_getCachedContext(scaler.release(), recordedSize.width(), recordedSize.height(), AVPixelFormat(frame->format),
                                          size.width(), size.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler)
            return std::nullopt;
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(scaler.get(), bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
        uint8_t* planes[1] = {image.bits()};
        const int strides[1] = {int(image.bytesPerLine())};
        // Only the top-left recorded size is read: the padding stays out.
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, recordedSize.height(), planes, strides);
        return image;
    }
};

SegmentDecoder::SegmentDecoder(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

SegmentDecoder::~SegmentDecoder() = default;

std::unique_ptr<SegmentDecoder> SegmentDecoder::openFile(const QString& path, QSize recordedSize, std::optional<QSize> maximumSize,
                                                         Memory memory)
{
    auto impl = std::make_unique<Impl>();
    impl->recordedSize = recordedSize;
    impl->maximumSize = maximumSize;
    impl->memory = memory;
    AVFormatContext* raw = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&raw, name.constData(), av_find_input_format("mov"), nullptr) < 0)
        return nullptr;
    impl->fileFormat.reset(raw);
    if (!impl->setUp())
        return nullptr;
    return std::unique_ptr<SegmentDecoder>(new SegmentDecoder(std::move(impl)));
}

std::unique_ptr<SegmentDecoder> SegmentDecoder::openLoader(const SegmentLoader& loader, std::int64_t segmentID, QSize recordedSize,
                                                           std::optional<QSize> maximumSize, Memory memory)
{
    auto impl = std::make_unique<Impl>();
    impl->recordedSize = recordedSize;
    impl->maximumSize = maximumSize;
    impl->memory = memory;
    try {
        impl->loaderFormat = loader.openFormat(segmentID);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!impl->setUp())
        return nullptr;
    return std::unique_ptr<SegmentDecoder>(new SegmentDecoder(std::move(impl)));
}

QSize SegmentDecoder::fitted(QSize size, std::optional<QSize> maximumSize)
{
    if (!maximumSize || size.isEmpty())
        return size;
    const double scale = std::min({1.0, double(maximumSize->width()) / size.width(), double(maximumSize->height()) / size.height()});
    return QSize(std::max(1, int(std::lround(size.width() * scale))), std::max(1, int(std::lround(size.height() * scale))));
}

std::optional<QImage> SegmentDecoder::frameAt(double seconds, const Cancellation& cancellation)
{
    std::lock_guard lock(m_mutex);
    Impl& d = *m_impl;
    const AVRational base = d.stream->time_base;
    const auto toStream = [&](double s) { return std::int64_t(std::llround(s * base.den / base.num)); };
    const std::int64_t target = toStream(std::max(seconds, 0.0));
    const std::int64_t latest = target + toStream(kToleranceAfter);

    if (!d.canDecodeOnwardTo(target))
        d.seek(target);
    while (!cancellation.isCancelled() && d.nextFrame()) {
        const std::int64_t time = d.frame->best_effort_timestamp != AV_NOPTS_VALUE ? d.frame->best_effort_timestamp : d.frame->pts;
        d.lastTime = time;
        if (time < target)
            continue;
        if (time > latest)
            return std::nullopt;
        return d.convert();
    }
    return std::nullopt;
}

} // namespace tavrik
