#include "ui/recorder/RecordingsModel.h"

namespace tavrik {

// TODO(recordings): reading, thumbnails, deleting, sharing.
struct RecordingsModel::Impl {};

RecordingsModel::RecordingsModel(Services services, QObject* parent)
    : QAbstractListModel(parent)
    , m_services(std::move(services))
    , m_impl(std::make_unique<Impl>())
{
}
RecordingsModel::~RecordingsModel() = default;
std::optional<RecordingRecord> RecordingsModel::recording(std::int64_t) const
{
    return std::nullopt;
}
QImage RecordingsModel::thumbnail(std::int64_t) const
{
    return {};
}
void RecordingsModel::reload() {}
void RecordingsModel::remove(const RecordingRecord&) {}
void RecordingsModel::clearShared(const RecordingRecord&) {}
void RecordingsModel::clearSharedSlug(const QString&) {}
void RecordingsModel::markShared(const RecordingRecord&, const QString&, const QString&) {}
int RecordingsModel::rowCount(const QModelIndex&) const
{
    return 0;
}
QVariant RecordingsModel::data(const QModelIndex&, int) const
{
    return {};
}
QHash<int, QByteArray> RecordingsModel::roleNames() const
{
    return {};
}

} // namespace tavrik
