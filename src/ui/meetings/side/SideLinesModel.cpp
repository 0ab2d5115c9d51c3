#include "ui/meetings/side/SideLinesModel.h"

#include <algorithm>

namespace tavrik {

SideLinesModel::SideLinesModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int SideLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SideLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case KeyRole:
        return row.key;
    case SpeakerRole:
        return row.speaker;
    case TextRole:
        return row.text;
    case TranslationRole:
        return row.translation;
    case NoteRole:
        return row.note;
    default:
        return {};
    }
}

QHash<int, QByteArray> SideLinesModel::roleNames() const
{
    return {
        {KeyRole, "key"}, {SpeakerRole, "speaker"}, {TextRole, "text"}, {TranslationRole, "translation"}, {NoteRole, "note"},
    };
}

void SideLinesModel::setRows(const QList<Row>& rows)
{
    const int shared = int(std::min(m_rows.size(), rows.size()));
    // Rows both lists have are changed in place, in runs of changed rows.
    for (int row = 0; row < shared;) {
        if (m_rows[row] == rows[row]) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < shared && m_rows[row] != rows[row]) {
            m_rows[row] = rows[row];
            ++row;
        }
        emit dataChanged(index(first), index(row - 1));
    }
    if (rows.size() > shared) {
        beginInsertRows({}, shared, int(rows.size()) - 1);
        m_rows.append(rows.mid(shared));
        endInsertRows();
    } else if (m_rows.size() > shared) {
        beginRemoveRows({}, shared, int(m_rows.size()) - 1);
        m_rows.resize(shared);
        endRemoveRows();
    }
}

} // namespace tavrik
