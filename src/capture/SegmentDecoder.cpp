#include "capture/SegmentDecoder.h"

#include "platform/FfmpegHandles.h"
#include "storage/SegmentLoader.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <sys/mman.h>

namespace tavrik {

namespace {

constexpr int kDecoderThreads = 4;
// Below this a picture's pixels come from the ordinary heap.
constexpr std::size_t kMappedPictureBytes = 1 << 20;

struct MappedPixels {
    void* data;
    std::size_t length;
};

void unmapPixels(void* info)
{
    auto* pixels = static_cast<MappedPixels*>(info);
    munmap(pixels->data, pixels->length);
    delete pixels;
}

// A full-size picture is written into fresh memory each time; faulting its
// pages in one by one costs more than decoding a frame, so they are mapped
// in one go.
QImage blankPicture(QSize size)
{
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const std::size_t length = std::size_t(bytesPerLine) * std::size_t(size.height());
    if (length < kMappedPictureBytes)
        return QImage(size, QImage::Format_RGB32);
    void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (data == MAP_FAILED)
        return QImage(size, QImage::Format_RGB32);
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, QImage::Format_RGB32, unmapPixels,
                  new MappedPixels{data, length});
}

} // namespace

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
    // Time of the last frame decoded in stream units; nothing after a seek
    // or when the decoder has been drained.
    std::optional<std::int64_t> lastTime;
    bool drained = false;

    bool setUp()
    {
        format = fileFormat ? fileFormat.get() : loaderFormat.get();
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            return false;
        stream = format->streams[index];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder)
            return false;
        codec.reset(avcodec_alloc_context3(decoder));
        packet.reset(av_packet_alloc());
        frame.reset(av_frame_alloc());
        if (!codec || !packet || !frame)
            return false;
        if (avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
            return false;
        // A far jump decodes up to a group of pictures' worth of frames from
        // its key frame; frame threads about halve that run, where slice
        // threads barely beat one thread on these movies.
        codec->thread_type = FF_THREAD_FRAME;
        codec->thread_count = kDecoderThreads;
        codec->pkt_timebase = stream->time_base;
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
            return false;
        if (!recordedSize.isValid() || recordedSize.width() > codec->width || recordedSize.height() > codec->height)
            recordedSize = QSize(codec->width, codec->height);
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
        QImage image = blankPicture(size);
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

std::unique_ptr<SegmentDecoder> SegmentDecoder::openFile(const QString& path, QSize recordedSize, std::optional<QSize> maximumSize)
{
    auto impl = std::make_unique<Impl>();
    impl->recordedSize = recordedSize;
    impl->maximumSize = maximumSize;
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
                                                           std::optional<QSize> maximumSize)
{
    auto impl = std::make_unique<Impl>();
    impl->recordedSize = recordedSize;
    impl->maximumSize = maximumSize;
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
