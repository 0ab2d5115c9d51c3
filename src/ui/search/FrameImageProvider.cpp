#include "ui/search/FrameImageProvider.h"

#include "capture/FrameReader.h"
#include "ui/search/ImageJobResponse.h"

#include <cmath>

namespace tavrik {

FrameImageProvider::FrameImageProvider(ReaderSource readers)
    : m_readers(std::move(readers))
{
    // A full-size decode is heavy; two at a time keep up with a user moving
    // through results without starving capture.
    m_pool.setMaxThreadCount(2);
    m_pool.setObjectName(QStringLiteral("com.tavrik.Tavrik.framePreview"));
}

// Waits for decodes still running: they hold only the reader, never this.
FrameImageProvider::~FrameImageProvider() = default;

QQuickImageResponse* FrameImageProvider::requestImageResponse(const QString& id, const QSize&)
{
    const bool thumbnail = isThumbnailId(id);
    const std::optional<FrameRef> ref = parseId(thumbnail ? id.mid(kThumbnailPrefix.size()) : id);
    std::shared_ptr<FrameReader> reader = ref && m_readers ? m_readers() : nullptr;
    return new ImageJobResponse(
        [ref, thumbnail, reader = std::move(reader)]() -> ImageOutcome {
            if (!ref)
                return {{}, kBadAddress};
            if (!reader)
                return {{}, kStorageClosed};
            std::optional<QImage> picture = thumbnail ? reader->thumbnail(*ref) : reader->image(*ref);
            if (!picture || picture->isNull())
                return {{}, kUnreadable};
            return {std::move(*picture), {}};
        },
        &m_pool);
}

QUrl FrameImageProvider::source(const std::optional<FrameRef>& ref)
{
    if (!ref)
        return {};
    // 17 significant digits give back exactly the same double.
    return QUrl(
        QStringLiteral("image://%1/%2/%3").arg(QLatin1String(kId), QString::number(ref->segmentID), QString::number(ref->time, 'g', 17)));
}

QUrl FrameImageProvider::thumbnailSource(const FrameRef& ref)
{
    return QUrl(QStringLiteral("image://%1/%2%3/%4")
                    .arg(QLatin1String(kId), kThumbnailPrefix, QString::number(ref.segmentID), QString::number(ref.time, 'g', 17)));
}

std::optional<FrameRef> FrameImageProvider::parseId(const QString& id)
{
    const QStringList parts = id.split(u'/');
    if (parts.size() != 2)
        return std::nullopt;
    bool segmentOK = false;
    bool timeOK = false;
    const qint64 segmentID = parts[0].toLongLong(&segmentOK);
    const double time = parts[1].toDouble(&timeOK);
    if (!segmentOK || !timeOK || !std::isfinite(time))
        return std::nullopt;
    return FrameRef{segmentID, time};
}

} // namespace tavrik
