#pragma once

#include "database/RecordingRecord.h"

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrik {

class Database;

// The one list of stored screen recordings, newest first, with a small
// thumbnail for each of the 60 newest made off the main thread. The only
// place a recording is deleted or marked as uploaded or not. Main thread.
class RecordingsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    struct Services {
        std::function<Database*()> database; // none while storage is not open
        std::function<QString()> recordingsFolder; // files are touched only inside it
        // Deletes an uploaded item on the sharing service; `done` says whether
        // the service confirmed ("Not found." counts).
        std::function<void(const QString& slug, std::function<void(bool confirmed)> done)> deleteRemote;
    };

    static constexpr int kThumbnailCount = 60;

    explicit RecordingsModel(Services services, QObject* parent = nullptr);
    ~RecordingsModel() override;

    const QList<RecordingRecord>& recordings() const { return m_recordings; }
    std::optional<RecordingRecord> recording(std::int64_t id) const;
    QImage thumbnail(std::int64_t id) const;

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

private:
    struct Impl;
    Services m_services;
    QList<RecordingRecord> m_recordings;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
