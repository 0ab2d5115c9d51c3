#include "ui/search/PreviewImages.h"

#include "ui/search/AppIconProvider.h"
#include "ui/search/FileThumbnailProvider.h"

#include <QQmlEngine>

namespace tavrik {

void PreviewImages::install(QQmlEngine& engine, FrameImageProvider::ReaderSource readers)
{
    // The engine owns its providers; every window that shows memories asks
    // for them, and the first one installs them.
    if (engine.imageProvider(QLatin1String(FrameImageProvider::kId)))
        return;
    engine.addImageProvider(QLatin1String(FrameImageProvider::kId), new FrameImageProvider(std::move(readers)));
    engine.addImageProvider(QLatin1String(FileThumbnailProvider::kId), new FileThumbnailProvider);
    engine.addImageProvider(QLatin1String(AppIconProvider::kId), new AppIconProvider);
}

QUrl PreviewImages::frame(qint64 segmentID, double time) const
{
    return FrameImageProvider::source(FrameRef{segmentID, time});
}

QUrl PreviewImages::thumbnail(const QUrl& file) const
{
    return FileThumbnailProvider::thumbnailSource(file);
}

QUrl PreviewImages::appIcon(const QString& bundleID) const
{
    return AppIconProvider::source(bundleID);
}

QUrl PreviewImages::icon(const QUrl& file, const QColor& color) const
{
    return FileThumbnailProvider::iconSource(file, color);
}

} // namespace tavrik
