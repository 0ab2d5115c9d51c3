#include "ui/skills/CustomToolListModel.h"

#include "skills/CustomTools.h"

#include <QSet>

namespace tavrik {

CustomToolListModel::CustomToolListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QString CustomToolListModel::lookbackLabel(int hours)
{
    if (hours > 47)
        return QString::number(hours / 24) + QStringLiteral(" d");
    return QString::number(hours) + QStringLiteral(" h");
}

int CustomToolListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CustomToolListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case NameRole:
        return row.tool.name;
    case CallableNameRole:
        return row.callableName;
    case DescriptionRole:
        return row.tool.description;
    case LookbackRole:
        return lookbackLabel(row.tool.lookbackHours);
    case ToolIdRole:
        return QVariant::fromValue<qint64>(row.tool.id.value_or(0));
    case TryingRole:
        return m_trying && row.tool.id == m_trying;
    }
    return {};
}

QHash<int, QByteArray> CustomToolListModel::roleNames() const
{
    return {{NameRole, "name"},
            {CallableNameRole, "callableName"},
            {DescriptionRole, "description"},
            {LookbackRole, "lookback"},
            {ToolIdRole, "toolId"},
            {TryingRole, "trying"}};
}

std::optional<CustomToolRecord> CustomToolListModel::record(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows[row].tool;
}

int CustomToolListModel::rowOf(std::optional<std::int64_t> id) const
{
    if (!id)
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].tool.id == id)
            return row;
    }
    return -1;
}

void CustomToolListModel::setTools(const QList<CustomToolRecord>& tools)
{
    const QHash<std::int64_t, QString> callable = customtools::callableNames(tools);
    QList<Row> next;
    next.reserve(tools.size());
    QSet<std::int64_t> nextIds;
    for (const CustomToolRecord& tool : tools) {
        next.append({tool, tool.id ? callable.value(*tool.id) : customtools::toolName(tool)});
        if (tool.id)
            nextIds.insert(*tool.id);
    }
    const int before = int(m_rows.size());

    // Rows whose tool is gone, from the back so indexes stay valid.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (!m_rows[row].tool.id || !nextIds.contains(*m_rows[row].tool.id)) {
            beginRemoveRows({}, row, row);
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
    // What is left must be a prefix of the new list, in the same order;
    // the store lists oldest first, so new tools only ever append.
    bool prefix = m_rows.size() <= next.size();
    for (int row = 0; prefix && row < m_rows.size(); ++row)
        prefix = m_rows[row].tool.id == next[row].tool.id;
    if (!prefix) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
    } else {
        for (int row = 0; row < m_rows.size(); ++row) {
            if (!(m_rows[row] == next[row])) {
                m_rows[row] = next[row];
                emit dataChanged(index(row), index(row));
            }
        }
        if (next.size() > m_rows.size()) {
            beginInsertRows({}, int(m_rows.size()), int(next.size()) - 1);
            m_rows.append(next.mid(m_rows.size()));
            endInsertRows();
        }
    }
    if (before != m_rows.size())
        emit countChanged();
}

void CustomToolListModel::setTrying(std::optional<std::int64_t> id)
{
    if (id == m_trying)
        return;
    const int oldRow = rowOf(m_trying);
    m_trying = id;
    const int newRow = rowOf(m_trying);
    for (const int row : {oldRow, newRow}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {TryingRole});
    }
}

} // namespace tavrik
