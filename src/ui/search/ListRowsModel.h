#pragma once

#include <QAbstractListModel>
#include <QList>

#include <algorithm>

namespace tavrik {

// A list model over a QList of rows whose new list announces only the rows
// between the unchanged head and tail: those in both lists change in place,
// the rest are inserted or removed, so views keep the delegates of rows that
// stayed. Subclasses add the roles.
template <typename Row>
class ListRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    const QList<Row>& rows() const { return m_rows; }

protected:
    // True when the number of rows changed.
    bool replaceRows(const QList<Row>& rows)
    {
        const qsizetype before = m_rows.size();
        const qsizetype after = rows.size();
        const qsizetype shorter = std::min(before, after);
        qsizetype head = 0;
        while (head < shorter && m_rows[head] == rows[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && m_rows[before - 1 - tail] == rows[after - 1 - tail])
            ++tail;
        // Rows [head, oldEnd) become [head, newEnd).
        const int oldEnd = int(before - tail);
        const int newEnd = int(after - tail);
        const int overlap = std::min(oldEnd, newEnd);
        for (int row = int(head); row < overlap; ++row)
            m_rows[row] = rows[row];
        if (overlap > head)
            emit dataChanged(index(int(head)), index(overlap - 1));
        if (newEnd > oldEnd) {
            beginInsertRows({}, oldEnd, newEnd - 1);
            m_rows = rows;
            endInsertRows();
        } else if (oldEnd > newEnd) {
            beginRemoveRows({}, newEnd, oldEnd - 1);
            m_rows = rows;
            endRemoveRows();
        }
        return before != after;
    }

    QList<Row> m_rows;
};

} // namespace tavrik
