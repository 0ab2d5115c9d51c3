#include "ui/recorder/RecordingThumbnails.h"

#include "capture/SegmentDecoder.h"
#include "platform/FfmpegHandles.h"

#include <QFile>

#include <cmath>

namespace tavrik {

namespace {

constexpr int kDecoderThreads = 4;

} // namespace

std::optional<QImage> recordingThumbnail(const QString& path)
{
    AVFormatContext* raw = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&raw, name.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    const ffmpeg::InputFormat format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    AVStream* stream = format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    ffmpeg::CodecContext codec(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    const ffmpeg::Packet packet(av_packet_alloc());
    const ffmpeg::Frame frame(av_frame_alloc());
    if (!codec || !packet || !frame || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
        return std::nullopt;
    // A picture, not a movie: slice threads add no delay, and the loop
    // filter's polish is lost in the scaling anyway.
    codec->thread_type = FF_THREAD_SLICE;
    codec->thread_count = kDecoderThreads;
    codec->skip_loop_filter = AVDISCARD_ALL;
    codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0 || codec->width <= 0 || codec->height <= 0)
        return std::nullopt;

    // The key frame at or before 0.5 s (the start of a shorter movie), as a
    // thumbnail generator with its default tolerance answers: no frames
    // decoded on to the exact time, which would cost several times as much.
    const std::int64_t target = std::llround(kRecordingThumbnailTime * stream->time_base.den / stream->time_base.num);
    av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD);
    bool drained = false;
    for (;;) {
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0)
            break;
        if (received != AVERROR(EAGAIN) || drained)
            return std::nullopt;
        if (av_read_frame(format.get(), packet.get()) < 0) {
            drained = true;
            avcodec_send_packet(codec.get(), nullptr);
            continue;
        }
        if (packet->stream_index == index)
            avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
    }

    const QSize size = SegmentDecoder::fitted(QSize(frame->width, frame->height), kRecordingThumbnailSize);
    QImage image(size, QImage::Format_RGB32);
    const ffmpeg::Scaler scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), size.width(), size.height(),
                                               AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (image.isNull() || !scaler)
        return std::nullopt;
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler.get(), bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    uint8_t* planes[1] = {image.bits()};
    const int strides[1] = {int(image.bytesPerLine())};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

void RecordingThumbnailStore::insert(std::int64_t id, const QImage& image)
{
    std::lock_guard lock(m_mutex);
    m_images.insert(id, image);
}

void RecordingThumbnailStore::remove(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    m_images.remove(id);
}

bool RecordingThumbnailStore::contains(std::int64_t id) const
{
    std::lock_guard lock(m_mutex);
    return m_images.contains(id);
}

QImage RecordingThumbnailStore::value(std::int64_t id) const
{
    std::lock_guard lock(m_mutex);
    return m_images.value(id);
}

int RecordingThumbnailStore::size() const
{
    std::lock_guard lock(m_mutex);
    return int(m_images.size());
}

RecordingThumbnailProvider::RecordingThumbnailProvider(std::shared_ptr<const RecordingThumbnailStore> store)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_store(std::move(store))
{
}

QImage RecordingThumbnailProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    bool ok = false;
    const std::int64_t recording = id.section(QLatin1Char('/'), 0, 0).toLongLong(&ok);
    QImage image = ok && m_store ? m_store->value(recording) : QImage();
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}

QUrl RecordingThumbnailProvider::source(std::int64_t id)
{
    return QUrl(QStringLiteral("image://%1/%2").arg(QLatin1String(kId)).arg(id));
}

} // namespace tavrik
