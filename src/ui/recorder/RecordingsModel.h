#pragma once

#include "database/RecordingRecord.h"

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Clock;
class Database;
class RecordingThumbnailStore;
class ShareService;

// The one list of stored screen recordings, newest first, with a small
// thumbnail for each of the 60 newest made off the main thread. The only
// place a recording is deleted or marked as uploaded or not. Main thread.
//
// Reads and writes are synchronous on the calling (main) thread: each is one
// small statement on the database's pool. No operation reports a failure: a
// failed read shows as an empty list, a failed write leaves the store as it
// was and the reload that follows shows the true state.
//
// Files are touched only by their name inside the recordings folder
// (StoragePaths::fileInFolder): a row naming "/etc/passwd" or ".." never
// leads outside it.
//
// An uploaded recording's shared-link row goes only once the sharing service
// has confirmed the item's deletion, so while the service is unreachable the
// link stays listed on the Library card, from where it can still be removed.
class RecordingsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application's one list of recordings")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    struct Services {
        std::function<Database*()> database; // none while storage is not open
        std::function<QString()> recordingsFolder; // files are touched only inside it
        // Deletes an uploaded item on the sharing service; `done` says whether
        // the service confirmed ("Not found." counts).
        std::function<void(const QString& slug, std::function<void(bool confirmed)> done)> deleteRemote;
        Clock* clock = nullptr; // the shared link's creation time; none: the system's
        // Makes one thumbnail (blocking, off the main thread); none: recordingThumbnail.
        std::function<std::optional<QImage>(const QString& path)> makeThumbnail;
        // Runs thumbnail work off the main thread; none: the shared pool.
        std::function<void(std::function<void()>)> runner;
    };

    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole, // "Untitled" for an empty title
        DurationTextRole,
        DateTextRole, // abbreviated date and short time
        UploadedRole, // has a slug
        ThumbnailRole, // the image address, "" while there is none
    };

    static constexpr int kThumbnailCount = 60;

    // The application's `deleteRemote`: the sharing service's delete, which
    // counts an item the service no longer has as deleted.
    using RemoteDelete = std::function<void(const QString& slug, std::function<void(bool confirmed)> done)>;
    static RemoteDelete remoteDeleter(ShareService* service);

    explicit RecordingsModel(Services services, QObject* parent = nullptr);
    ~RecordingsModel() override;

    const QList<RecordingRecord>& recordings() const { return m_recordings; }
    std::optional<RecordingRecord> recording(std::int64_t id) const;
    QImage thumbnail(std::int64_t id) const;
    // Shared with the image provider that shows the thumbnails.
    std::shared_ptr<const RecordingThumbnailStore> thumbnailStore() const;
    // The recording's file inside the recordings folder; "" when the row's
    // path names none.
    QString fileOf(const RecordingRecord& record) const;

    Q_INVOKABLE void reload();
    void remove(const RecordingRecord& record);
    void clearShared(const RecordingRecord& record);
    void clearSharedSlug(const QString& slug); // the shared-links card removed a video link
    void markShared(const RecordingRecord& record, const QString& slug, const QString& url);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void thumbnailReady(qint64 id);
    // The list changed (not sent for a reload that read the same rows).
    void recordingsChanged();

private:
    void assign(QList<RecordingRecord> list);
    void startThumbnails();
    int rowOf(std::int64_t id) const;

    struct Impl;
    Services m_services;
    QList<RecordingRecord> m_recordings;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
