#include "ui/skills/SkillDetail.h"

#include <iterator>

namespace tavrik {

using namespace Qt::StringLiterals;
using skillsmarket::Target;

SkillDetail::SkillDetail(std::function<void(Target)> toggle, std::function<void()> close, QObject* parent)
    : QObject(parent)
    , m_toggle(std::move(toggle))
    , m_close(std::move(close))
{
}

void SkillDetail::show(std::optional<skillsmarket::MarketSkill> skill, QSet<Target> installed)
{
    if (skill == m_skill && installed == m_installed)
        return;
    m_skill = std::move(skill);
    m_installed = std::move(installed);
    emit changed();
}

QString SkillDetail::title() const
{
    return m_skill ? m_skill->name : QString();
}

QString SkillDetail::subtitle() const
{
    if (!m_skill)
        return {};
    return m_skill->command + u" · "_s + skillsmarket::categoryName(m_skill->category) + (m_skill->official ? u" · Official"_s : QString());
}

QString SkillDetail::summary() const
{
    return m_skill ? m_skill->summary : QString();
}

QString SkillDetail::markdown() const
{
    return m_skill ? m_skill->markdown() : QString();
}

QString SkillDetail::footer() const
{
    if (!m_skill)
        return {};
    return u"Installs as ~/.claude/skills/tavrik-"_s + m_skill->id + u"/SKILL.md (Codex: ~/.codex/skills/…)."_s;
}

QStringList SkillDetail::buttonLabels() const
{
    QStringList labels;
    for (Target target : skillsmarket::kTargets)
        labels.append((m_installed.contains(target) ? u"Remove from "_s : u"Install in "_s) + skillsmarket::targetName(target));
    return labels;
}

QList<int> SkillDetail::buttonVariants() const
{
    QList<int> variants;
    for (Target target : skillsmarket::kTargets)
        variants.append(m_installed.contains(target) ? Quiet : target == Target::claude ? Secondary : Primary);
    return variants;
}

void SkillDetail::toggle(int tool)
{
    if (m_skill && tool >= 0 && tool < int(std::size(skillsmarket::kTargets)))
        m_toggle(skillsmarket::kTargets[tool]);
}

void SkillDetail::close()
{
    m_close();
}

} // namespace tavrik
