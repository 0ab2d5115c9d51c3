#pragma once

#include "skills/SkillsMarket.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// The tools a market skill is installed in, by the skill's id, as the last
// look at the skills folders found them.
using MarketInstalls = QHash<QString, QSet<skillsmarket::Target>>;

// One grid of catalogue cards on the market page: the skills that pass the
// filter, in catalogue order, with the texts a card shows. A new filter
// resets the rows; new installs with the same rows only announce the badges
// that changed. Main thread.
class MarketSkillListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the skills market page")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CommandRole,
        NameRole,
        SummaryRole,
        CategoryRole, // the category's label
        TintRole, // index into DS.tints
        BadgeRole, // "In Claude Code, Codex"; empty when installed nowhere
        BannerRole, // "/" and the command's first letter
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<skillsmarket::MarketSkill>& skills() const { return m_skills; }
    void setSkills(QList<skillsmarket::MarketSkill> skills, const MarketInstalls& installs);

    static QString badge(const QSet<skillsmarket::Target>& targets);
    static int tintIndex(skillsmarket::MarketSkill::Category category);

private:
    QList<skillsmarket::MarketSkill> m_skills;
    QList<QString> m_badges; // per row
};

} // namespace tavrik
