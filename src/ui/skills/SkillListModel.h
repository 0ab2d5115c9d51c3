#pragma once

#include "database/SkillRecord.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace tavrik {

// The skills the card lists, latest update first, and which one shows its
// body. Main thread.
class SkillListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the skills card")
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        DescriptionRole,
        BodyRole,
        CaptionRole, // "Apps: … · from …"
        ExpandedRole,
    };
    Q_ENUM(Role)

    explicit SkillListModel(QLocale locale = QLocale(), QTimeZone timeZone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SkillRecord>& skills() const { return m_skills; }
    const SkillRecord* at(int row) const;
    // The same skills in the same order only refresh the rows that differ.
    void setSkills(QList<SkillRecord> skills);

    std::optional<std::int64_t> expanded() const { return m_expanded; }
    // Shows the row's body, or hides it when it is the one shown. A stale id
    // (its skill deleted) is kept and simply matches no row.
    void toggle(int row);

private:
    int rowOf(std::optional<std::int64_t> id) const;
    void rowChanged(int row, const QList<int>& roles);

    QLocale m_locale;
    QTimeZone m_timeZone;
    QList<SkillRecord> m_skills;
    std::optional<std::int64_t> m_expanded;
};

} // namespace tavrik
