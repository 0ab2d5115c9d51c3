#pragma once

#include "database/FrameRef.h"

#include <QQuickAsyncImageProvider>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class FrameReader;

// "image://frame/<segment id>/<time>": the kept frame of one memory, decoded
// by the application's frame reader on the provider's own pool, so a slow
// decode never holds up the image loader or the window.
// "image://frame/thumb/<segment id>/<time>": the same frame at the reader's
// thumbnail size, for views that show many small pictures at once.
//
// A frame that cannot be shown ends in an error, never in a request that
// stays open: views tell "still loading" from "failed" by the image status.
// When the view's address changes, the loader cancels the old request and
// drops whatever it yields, so a stale picture never reaches the view.
class FrameImageProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char* kId = "frame";

    // The reader while storage is open, else null. Called on the image
    // loader's thread, so it must be safe there.
    using ReaderSource = std::function<std::shared_ptr<FrameReader>()>;

    // Error texts of a response.
    static inline const QString kStorageClosed = QStringLiteral("Storage is not open");
    static inline const QString kUnreadable = QStringLiteral("The frame could not be decoded");
    static inline const QString kBadAddress = QStringLiteral("Not a frame address");

    explicit FrameImageProvider(ReaderSource readers);
    ~FrameImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The address of a frame; empty for none.
    static QUrl source(const std::optional<FrameRef>& ref);
    // The thumbnail address of a frame.
    static QUrl thumbnailSource(const FrameRef& ref);
    // The reference an id names (the address less "image://frame/").
    static std::optional<FrameRef> parseId(const QString& id);
    // Whether an id asks for the thumbnail; its reference is the rest.
    static bool isThumbnailId(const QString& id) { return id.startsWith(kThumbnailPrefix); }

private:
    static inline const QString kThumbnailPrefix = QStringLiteral("thumb/");

    ReaderSource m_readers;
    QThreadPool m_pool;
};

} // namespace tavrik
