#include "storage/SegmentLoader.h"

#include "platform/FfmpegHandles.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace tavrik {
namespace {

constexpr int kIoBufferSize = 64 * 1024;

// One demuxer's view of the bytes: its own position over a shared, immutable copy.
struct Reader {
    SegmentLoader loader;
    qint64 position = 0;
};

int readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<Reader*>(opaque);
    const QByteArrayView bytes = reader->loader.range(reader->position, size);
    if (bytes.isEmpty())
        return AVERROR_EOF;
    std::memcpy(buffer, bytes.data(), std::size_t(bytes.size()));
    reader->position += bytes.size();
    return int(bytes.size());
}

int64_t seekTo(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<Reader*>(opaque);
    const qint64 size = reader->loader.data().size();
    qint64 target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = reader->position + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    reader->position = target;
    return target;
}

} // namespace

void SegmentLoader::CloseFormat::operator()(AVFormatContext* context) const
{
    // With custom I/O, avformat_close_input leaves the I/O context to its owner.
    AVIOContext* io = context->pb;
    avformat_close_input(&context);
    if (io) {
        delete static_cast<Reader*>(io->opaque);
        ffmpeg::Free()(io);
    }
}

SegmentLoader::SegmentLoader(QByteArray data)
    : m_data(std::move(data))
{
}

QString SegmentLoader::url(qint64 segmentID)
{
    return QString(kScheme) + QStringLiteral("://segment/") + QString::number(segmentID) + QStringLiteral(".mov");
}

QString SegmentLoader::meetingAudioUrl(qint64 meetingID)
{
    return QString(kScheme) + QStringLiteral("://meeting/") + QString::number(meetingID) + QStringLiteral(".m4a");
}

SegmentLoader::ContentInformation SegmentLoader::contentInformation() const
{
    return {kContentType, m_data.size(), true};
}

QByteArrayView SegmentLoader::range(qint64 offset, std::optional<qint64> length) const
{
    const qint64 size = m_data.size();
    if (offset < 0 || offset >= size)
        return {};
    const qint64 rest = size - offset;
    const qint64 count = length ? std::min(rest, *length) : rest;
    if (count <= 0)
        return {};
    return QByteArrayView(m_data).sliced(offset, count);
}

SegmentLoader::FormatContext SegmentLoader::openFormat(const QString& name) const
{
    auto reader = std::make_unique<Reader>(Reader{*this, 0});
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        throw std::bad_alloc();
    AVIOContext* rawIo = avio_alloc_context(buffer, kIoBufferSize, 0, reader.get(), &readPacket, nullptr, &seekTo);
    if (!rawIo) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    ffmpeg::IoContext io(rawIo);

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw std::bad_alloc();
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    const QByteArray nativeName = name.toUtf8();
    // On failure FFmpeg frees the format context itself; the I/O context stays ours.
    if (const int result = avformat_open_input(&raw, nativeName.constData(), av_find_input_format(kInputFormat), nullptr); result < 0)
        throw std::runtime_error("cannot read the segment as a movie: " + ffmpeg::errorText(result));

    io.release();
    reader.release();
    FormatContext context(raw);
    if (const int result = avformat_find_stream_info(context.get(), nullptr); result < 0)
        throw std::runtime_error("cannot read the segment's streams: " + ffmpeg::errorText(result));
    return context;
}

} // namespace tavrik
