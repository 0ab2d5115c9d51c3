#include "ui/voices/KnownVoicesModel.h"

#include "common/CountText.h"
#include "common/Log.h"
#include "database/Database.h"

#include <exception>

namespace tavrik {

KnownVoicesModel::KnownVoicesModel(DatabaseSource database, QObject* parent)
    : QAbstractListModel(parent)
    , m_database(std::move(database))
{
}

QString KnownVoicesModel::learnedFrom(std::int64_t meetings)
{
    return QStringLiteral("learned from ") + countText(meetings, QStringLiteral("meeting"), QStringLiteral("meetings"));
}

int KnownVoicesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_voices.size());
}

QVariant KnownVoicesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_voices.size())
        return {};
    const VoiceProfile& voice = m_voices[index.row()];
    switch (role) {
    case NameRole:
        return voice.name;
    case DetailRole:
        return learnedFrom(voice.meetings);
    }
    return {};
}

QHash<int, QByteArray> KnownVoicesModel::roleNames() const
{
    return {{NameRole, "name"}, {DetailRole, "detail"}};
}

void KnownVoicesModel::reload()
{
    QList<VoiceProfile> voices;
    if (const std::shared_ptr<Database> database = m_database ? m_database() : nullptr) {
        try {
            voices = database->read([](Connection& db) { return VoiceProfile::all(db); });
        } catch (const std::exception& error) {
            qCWarning(lcApp) << "Known voices not read:" << error.what();
            voices.clear();
        }
    }
    const bool wasEmpty = m_voices.isEmpty();
    beginResetModel();
    m_voices = std::move(voices);
    endResetModel();
    if (wasEmpty != m_voices.isEmpty())
        emit emptyChanged();
}

void KnownVoicesModel::forget(int row)
{
    if (row >= 0 && row < m_voices.size() && m_voices[row].id) {
        if (const std::shared_ptr<Database> database = m_database ? m_database() : nullptr) {
            const std::int64_t id = *m_voices[row].id;
            try {
                database->write([id](Connection& db) { VoiceProfile::forget(db, id); });
            } catch (const std::exception& error) {
                qCWarning(lcApp) << "Known voice not forgotten:" << error.what();
            }
        }
    }
    reload();
}

} // namespace tavrik
