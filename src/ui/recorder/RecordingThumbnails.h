#pragma once

#include <QHash>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

// The picture of a recording: the key frame at or before 0.5 s (the first
// frame of a shorter movie), scaled down to fit 480 × 300 with its aspect kept.
// Nothing when the file is missing or cannot be decoded. Blocking; any
// thread, never the main one.
inline constexpr QSize kRecordingThumbnailSize{480, 300};
inline constexpr double kRecordingThumbnailTime = 0.5; // seconds
std::optional<QImage> recordingThumbnail(const QString& path);

// The thumbnails made so far, by recording id. The recordings model writes
// them on the main thread; the image provider reads them on the image
// loader's thread, so every access takes the lock and readers get copies
// (QImage shares its pixels, so a copy is cheap).
class RecordingThumbnailStore {
public:
    void insert(std::int64_t id, const QImage& image);
    void remove(std::int64_t id);
    bool contains(std::int64_t id) const;
    QImage value(std::int64_t id) const;
    int size() const;

private:
    mutable std::mutex m_mutex;
    QHash<std::int64_t, QImage> m_images;
};

// "image://recording/<id>": the stored thumbnail of one recording, from
// memory. An unknown id gives a null image, and the card keeps its
// placeholder. The engine owns the provider; the store is shared with the
// recordings model, so either may go first.
class RecordingThumbnailProvider : public QQuickImageProvider {
public:
    static constexpr const char* kId = "recording";

    explicit RecordingThumbnailProvider(std::shared_ptr<const RecordingThumbnailStore> store);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QUrl source(std::int64_t id);

private:
    std::shared_ptr<const RecordingThumbnailStore> m_store;
};

} // namespace tavrik
