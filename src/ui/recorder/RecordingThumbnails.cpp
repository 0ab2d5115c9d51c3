#include "ui/recorder/RecordingThumbnails.h"

#include "capture/SegmentDecoder.h"

namespace tavrik {

std::optional<QImage> recordingThumbnail(const QString& path)
{
    // A movie of its own size (no recorded size to crop to), fitted on decode.
    const std::unique_ptr<SegmentDecoder> decoder = SegmentDecoder::openFile(path, QSize(), kRecordingThumbnailSize);
    if (!decoder)
        return std::nullopt;
    if (std::optional<QImage> image = decoder->frameAt(kRecordingThumbnailTime))
        return image;
    // Shorter than half a second: its first frame.
    return decoder->frameAt(0);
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
