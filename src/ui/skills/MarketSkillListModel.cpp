#include "ui/skills/MarketSkillListModel.h"

#include <algorithm>

namespace tavrik {

using namespace Qt::StringLiterals;
using skillsmarket::MarketSkill;

int MarketSkillListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_skills.size());
}

QVariant MarketSkillListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MarketSkill& skill = m_skills.at(index.row());
    switch (role) {
    case IdRole:
        return skill.id;
    case CommandRole:
        return skill.command;
    case NameRole:
        return skill.name;
    case SummaryRole:
        return skill.summary;
    case CategoryRole:
        return skillsmarket::categoryName(skill.category);
    case TintRole:
        return tintIndex(skill.category);
    case BadgeRole:
        return m_badges.at(index.row());
    case BannerRole:
        return u"/"_s + skill.command.mid(1, 1);
    }
    return {};
}

QHash<int, QByteArray> MarketSkillListModel::roleNames() const
{
    return {{IdRole, "skillID"},        {CommandRole, "command"}, {NameRole, "name"},   {SummaryRole, "summary"},
            {CategoryRole, "category"}, {TintRole, "tint"},       {BadgeRole, "badge"}, {BannerRole, "banner"}};
}

void MarketSkillListModel::setSkills(QList<MarketSkill> skills, const MarketInstalls& installs)
{
    QList<QString> badges;
    badges.reserve(skills.size());
    for (const MarketSkill& skill : skills)
        badges.append(badge(installs.value(skill.id)));
    if (skills != m_skills) {
        beginResetModel();
        m_skills = std::move(skills);
        m_badges = std::move(badges);
        endResetModel();
        return;
    }
    for (int row = 0; row < badges.size(); ++row) {
        if (badges[row] == m_badges[row])
            continue;
        m_badges[row] = badges[row];
        emit dataChanged(index(row), index(row), {BadgeRole});
    }
}

QString MarketSkillListModel::badge(const QSet<skillsmarket::Target>& targets)
{
    if (targets.isEmpty())
        return {};
    QStringList names;
    for (skillsmarket::Target target : targets)
        names.append(skillsmarket::targetName(target));
    std::sort(names.begin(), names.end());
    return u"In "_s + names.join(u", "_s);
}

int MarketSkillListModel::tintIndex(MarketSkill::Category category)
{
    switch (category) {
    case MarketSkill::Category::daily:
        return 5;
    case MarketSkill::Category::meetings:
        return 0;
    case MarketSkill::Category::writing:
        return 6;
    case MarketSkill::Category::research:
        return 3;
    case MarketSkill::Category::dev:
        return 2;
    }
    return 0;
}

} // namespace tavrik
