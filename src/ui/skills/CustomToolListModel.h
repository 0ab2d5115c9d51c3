#pragma once

#include "database/SkillRecord.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace tavrik {

// The stored custom tools as the card lists them, oldest first, each with the
// name AI clients call it by and whether its try panel is open. A new list
// from the store announces only what changed: rows gone, rows whose fields
// changed, rows appended; anything else (a reorder) resets. Main thread only.
class CustomToolListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the custom tools card")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, CallableNameRole, DescriptionRole, LookbackRole, ToolIdRole, TryingRole };

    explicit CustomToolListModel(QObject* parent = nullptr);

    // "6 h" … "47 h", then whole days: "2 d" for 48 to 71 hours.
    static QString lookbackLabel(int hours);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    // The stored record of a row; nothing out of range.
    std::optional<CustomToolRecord> record(int row) const;

    void setTools(const QList<CustomToolRecord>& tools);
    // The tool whose try panel is open, by id; at most two rows change.
    void setTrying(std::optional<std::int64_t> id);

signals:
    void countChanged();

private:
    struct Row {
        CustomToolRecord tool;
        QString callableName;
        bool operator==(const Row&) const = default;
    };

    int rowOf(std::optional<std::int64_t> id) const;

    QList<Row> m_rows;
    std::optional<std::int64_t> m_trying;
};

} // namespace tavrik
