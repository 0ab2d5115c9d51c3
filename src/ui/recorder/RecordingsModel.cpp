#include "ui/recorder/RecordingsModel.h"

#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/RecordingStore.h"
#include "sharing/ShareService.h"
#include "storage/StoragePaths.h"
#include "ui/recorder/RecordingText.h"
#include "ui/recorder/RecordingThumbnails.h"

#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTimeZone>

namespace tavrik {

struct RecordingsModel::Impl {
    // Shared with the image provider, which may outlive the model.
    std::shared_ptr<RecordingThumbnailStore> thumbnails = std::make_shared<RecordingThumbnailStore>();
    QSet<std::int64_t> pending; // thumbnails being made
};

RecordingsModel::RecordingsModel(Services services, QObject* parent)
    : QAbstractListModel(parent)
    , m_services(std::move(services))
    , m_impl(std::make_unique<Impl>())
{
}

RecordingsModel::~RecordingsModel() = default;

std::optional<RecordingRecord> RecordingsModel::recording(std::int64_t id) const
{
    const int row = rowOf(id);
    if (row < 0)
        return std::nullopt;
    return m_recordings.at(row);
}

QImage RecordingsModel::thumbnail(std::int64_t id) const
{
    return m_impl->thumbnails->value(id);
}

std::shared_ptr<const RecordingThumbnailStore> RecordingsModel::thumbnailStore() const
{
    return m_impl->thumbnails;
}

QString RecordingsModel::fileOf(const RecordingRecord& record) const
{
    const QString folder = m_services.recordingsFolder ? m_services.recordingsFolder() : QString();
    if (folder.isEmpty())
        return {};
    return StoragePaths::fileInFolder(folder, record.path);
}

int RecordingsModel::rowOf(std::int64_t id) const
{
    for (int row = 0; row < m_recordings.size(); ++row) {
        if (m_recordings.at(row).id == id)
            return row;
    }
    return -1;
}

RecordingsModel::RemoteDelete RecordingsModel::remoteDeleter(ShareService* service)
{
    return [service = QPointer<ShareService>(service)](const QString& slug, std::function<void(bool)> done) {
        if (!service) {
            done(false);
            return;
        }
        service->deleteItem(slug, [done = std::move(done)](ShareResult<ShareDone> result) { done(result.ok()); });
    };
}

void RecordingsModel::reload()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QList<RecordingRecord> list;
    if (Database* database = m_services.database ? m_services.database() : nullptr) {
        try {
            list = database->recordings().recordings();
        } catch (const std::exception&) {
            qCWarning(lcApp, "The recordings could not be read");
            list.clear();
        }
    }
    assign(std::move(list));
    startThumbnails();
}

void RecordingsModel::assign(QList<RecordingRecord> list)
{
    if (list == m_recordings)
        return;
    // The same recordings in the same order: only the rows that changed.
    const bool sameRows = list.size() == m_recordings.size()
        && std::equal(list.cbegin(), list.cend(), m_recordings.cbegin(), [](const auto& a, const auto& b) { return a.id == b.id; });
    if (sameRows) {
        for (int row = 0; row < list.size(); ++row) {
            if (list.at(row) == m_recordings.at(row))
                continue;
            m_recordings[row] = list.at(row);
            emit dataChanged(index(row), index(row));
        }
    } else {
        const bool countChanges = list.size() != m_recordings.size();
        beginResetModel();
        m_recordings = std::move(list);
        endResetModel();
        if (countChanges)
            emit countChanged();
    }
    emit recordingsChanged();
}

void RecordingsModel::startThumbnails()
{
    const int count = std::min<int>(kThumbnailCount, int(m_recordings.size()));
    QPointer<RecordingsModel> self(this);
    for (int row = 0; row < count; ++row) {
        const RecordingRecord& record = m_recordings.at(row);
        if (!record.id || m_impl->thumbnails->contains(*record.id) || m_impl->pending.contains(*record.id))
            continue;
        const QString file = fileOf(record);
        if (file.isEmpty())
            continue;
        const std::int64_t id = *record.id;
        m_impl->pending.insert(id);
        auto make = m_services.makeThumbnail ? m_services.makeThumbnail : &recordingThumbnail;
        runInBackground(
            m_services.runner,
            [self, id, file, make = std::move(make)] {
                std::optional<QImage> image = make(file);
                runOnMain(self, [self, id, image = std::move(image)] {
                    self->m_impl->pending.remove(id);
                    if (!image || image->isNull())
                        return;
                    self->m_impl->thumbnails->insert(id, *image);
                    const int shown = self->rowOf(id);
                    if (shown >= 0)
                        emit self->dataChanged(self->index(shown), self->index(shown), {ThumbnailRole});
                    emit self->thumbnailReady(id);
                });
            },
            QThread::LowPriority);
    }
}

void RecordingsModel::remove(const RecordingRecord& record)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Database* database = m_services.database ? m_services.database() : nullptr;
    if (!record.id || !database)
        return;
    try {
        if (const std::optional<QString> path = database->recordings().deleteRecording(*record.id)) {
            RecordingRecord stored = record;
            stored.path = *path;
            const QString file = fileOf(stored);
            if (!file.isEmpty() && QFile::exists(file) && !QFile::remove(file))
                qCWarning(lcApp, "A deleted recording's file could not be removed");
        }
    } catch (const std::exception&) {
        qCWarning(lcApp, "A recording could not be deleted");
    }
    if (record.slug && !record.slug->isEmpty() && m_services.deleteRemote) {
        // The link's row only after the service confirmed: until then the
        // Library card still lists the item and can remove it.
        m_services.deleteRemote(*record.slug, [databaseOf = m_services.database, slug = *record.slug](bool confirmed) {
            Database* now = confirmed && databaseOf ? databaseOf() : nullptr;
            if (!now)
                return;
            try {
                now->recordings().deleteSharedLink(slug);
            } catch (const std::exception&) {
                qCWarning(lcApp, "A deleted recording's shared link could not be forgotten");
            }
        });
    }
    m_impl->thumbnails->remove(*record.id);
    reload();
}

void RecordingsModel::clearShared(const RecordingRecord& record)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Database* database = m_services.database ? m_services.database() : nullptr;
    if (!record.id || !database)
        return;
    std::optional<QString> slug = record.slug;
    if (!slug) {
        try {
            if (const std::optional<RecordingRecord> stored = database->recordings().recording(*record.id))
                slug = stored->slug;
        } catch (const std::exception&) {
            slug.reset();
        }
    }
    try {
        if (slug)
            database->recordings().deleteSharedLink(*slug);
    } catch (const std::exception&) {
        qCWarning(lcApp, "A recording's shared link could not be forgotten");
    }
    try {
        database->recordings().updateRecording(*record.id, std::nullopt, RecordingSlugChange{std::nullopt});
    } catch (const std::exception&) {
        qCWarning(lcApp, "A recording's upload mark could not be cleared");
    }
    reload();
}

void RecordingsModel::clearSharedSlug(const QString& slug)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Database* database = m_services.database ? m_services.database() : nullptr;
    if (slug.isEmpty() || !database)
        return;
    // The stored rows, not the last list: the card may act before a reload.
    QList<RecordingRecord> stored;
    try {
        stored = database->recordings().recordings();
    } catch (const std::exception&) {
        return;
    }
    for (const RecordingRecord& record : std::as_const(stored)) {
        if (record.slug == slug) {
            clearShared(record);
            return;
        }
    }
}

void RecordingsModel::markShared(const RecordingRecord& record, const QString& slug, const QString& url)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Database* database = m_services.database ? m_services.database() : nullptr;
    if (!record.id || !database)
        return;
    try {
        database->recordings().updateRecording(*record.id, std::nullopt, RecordingSlugChange{slug});
    } catch (const std::exception&) {
        qCWarning(lcApp, "A recording's upload could not be recorded");
    }
    SharedLinkRecord link;
    link.slug = slug;
    link.kind = SharedLinkRecord::Kind::video;
    link.title = record.title;
    link.url = url;
    link.createdAt = (m_services.clock ? *m_services.clock : Clock::system()).now();
    try {
        database->recordings().saveSharedLink(link);
    } catch (const std::exception&) {
        qCWarning(lcApp, "A recording's shared link could not be stored");
    }
    reload();
}

int RecordingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_recordings.size());
}

QVariant RecordingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_recordings.size())
        return {};
    const RecordingRecord& record = m_recordings.at(index.row());
    switch (role) {
    case IdRole:
        return QVariant::fromValue<qint64>(record.id.value_or(-1));
    case TitleRole:
    case Qt::DisplayRole:
        return record.title.isEmpty() ? QStringLiteral("Untitled") : record.title;
    case DurationTextRole:
        return recordingDurationText(record.duration);
    case DateTextRole:
        return abbreviatedDateTimeText(record.createdAt, QLocale(), QTimeZone::systemTimeZone());
    case UploadedRole:
        return record.slug.has_value();
    case ThumbnailRole:
        return record.id && m_impl->thumbnails->contains(*record.id) ? RecordingThumbnailProvider::source(*record.id).toString()
                                                                     : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordingsModel::roleNames() const
{
    return {
        {IdRole, "recordingId"},    {TitleRole, "title"},       {DurationTextRole, "durationText"},
        {DateTextRole, "dateText"}, {UploadedRole, "uploaded"}, {ThumbnailRole, "thumbnail"},
    };
}

} // namespace tavrik
