#pragma once

#include <QColor>
#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUrl>

namespace tavrik {

// Pictures of an indexed document for the preview pane:
//   "image://thumbnail/picture/<path>": the first page of a PDF or a scaled
//     image file, fitted into 320 x 200 points at scale 2; any other file
//     ends in an error, and the view keeps showing the file's icon;
//   "image://thumbnail/icon/<aarrggbb>/<path>": the icon theme's icon for the
//     file's type, else the design system's document glyph in that colour.
// The path travels base64url-encoded, so no character of a file name can
// change how the address parses. Only absolute paths are read, and a
// thumbnail only of a regular file.
class FileThumbnailProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char* kId = "thumbnail";
    static constexpr QSize kThumbnailSize{640, 400}; // pixels: 320 x 200 points at scale 2
    static constexpr int kIconSide = 128; // pixels, when the view asks for no size

    FileThumbnailProvider();
    ~FileThumbnailProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // Addresses for a file URL; empty for anything but a local file, and a
    // thumbnail's also for a file whose name says it has none (so the engine
    // is not asked, and does not warn, for every text file).
    static QUrl thumbnailSource(const QUrl& file);
    static QUrl iconSource(const QUrl& file, const QColor& color);

    // The thumbnail of the file at `path`, fitting kThumbnailSize; null when
    // the file has none. Any thread.
    static QImage thumbnail(const QString& path);

private:
    QThreadPool m_pool;
};

} // namespace tavrik
