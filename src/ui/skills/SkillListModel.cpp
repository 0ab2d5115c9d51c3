#include "ui/skills/SkillListModel.h"

#include "common/DateText.h"

namespace tavrik {

SkillListModel::SkillListModel(QLocale locale, QTimeZone timeZone, QObject* parent)
    : QAbstractListModel(parent)
    , m_locale(std::move(locale))
    , m_timeZone(std::move(timeZone))
{
}

int SkillListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_skills.size());
}

QVariant SkillListModel::data(const QModelIndex& index, int role) const
{
    const SkillRecord* skill = at(index.row());
    if (!skill || index.parent().isValid())
        return {};
    switch (role) {
    case NameRole:
        return skill->name;
    case DescriptionRole:
        return skill->description;
    case BodyRole:
        return skill->body;
    case CaptionRole:
        return QStringLiteral("Apps: ") + skill->apps + QStringLiteral(" · from ")
            + abbreviatedDateTimeText(skill->sourceStart, m_locale, m_timeZone);
    case ExpandedRole:
        return skill->id.has_value() && skill->id == m_expanded;
    default:
        return {};
    }
}

QHash<int, QByteArray> SkillListModel::roleNames() const
{
    return {{NameRole, "name"}, {DescriptionRole, "description"}, {BodyRole, "body"}, {CaptionRole, "caption"}, {ExpandedRole, "expanded"}};
}

const SkillRecord* SkillListModel::at(int row) const
{
    return row >= 0 && row < m_skills.size() ? &m_skills[row] : nullptr;
}

void SkillListModel::setSkills(QList<SkillRecord> skills)
{
    const bool sameRows = skills.size() == m_skills.size()
        && std::equal(skills.begin(), skills.end(), m_skills.begin(),
                      [](const SkillRecord& a, const SkillRecord& b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        m_skills = std::move(skills);
        endResetModel();
        return;
    }
    for (int row = 0; row < skills.size(); ++row) {
        if (skills[row] == m_skills[row])
            continue;
        m_skills[row] = std::move(skills[row]);
        rowChanged(row, {NameRole, DescriptionRole, BodyRole, CaptionRole});
    }
}

void SkillListModel::toggle(int row)
{
    const SkillRecord* skill = at(row);
    if (!skill)
        return;
    const int before = rowOf(m_expanded);
    m_expanded = m_expanded == skill->id ? std::nullopt : skill->id;
    if (before >= 0)
        rowChanged(before, {ExpandedRole});
    if (row != before)
        rowChanged(row, {ExpandedRole});
}

int SkillListModel::rowOf(std::optional<std::int64_t> id) const
{
    if (!id)
        return -1;
    for (int row = 0; row < m_skills.size(); ++row) {
        if (m_skills[row].id == id)
            return row;
    }
    return -1;
}

void SkillListModel::rowChanged(int row, const QList<int>& roles)
{
    emit dataChanged(index(row), index(row), roles);
}

} // namespace tavrik
