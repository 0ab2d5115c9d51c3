#include "ui/skills/SkillImportPreview.h"

#include "skills/SkillsMarket.h"
#include "ui/skills/SkillDetail.h"

namespace tavrik {

using namespace Qt::StringLiterals;

SkillImportPreview::SkillImportPreview(std::function<void(int)> install, QObject* parent)
    : QObject(parent)
    , m_install(std::move(install))
{
}

void SkillImportPreview::show(std::optional<Shared> shared)
{
    if (shared == m_shared)
        return;
    m_shared = std::move(shared);
    emit changed();
}

QString SkillImportPreview::title() const
{
    return m_shared ? u"Install "_s + m_shared->name + u"?"_s : QString();
}

QStringList SkillImportPreview::buttonLabels() const
{
    QStringList labels;
    for (skillsmarket::Target target : skillsmarket::kTargets)
        labels.append(u"Install in "_s + skillsmarket::targetName(target));
    return labels;
}

QList<int> SkillImportPreview::buttonVariants() const
{
    QList<int> variants;
    for (skillsmarket::Target target : skillsmarket::kTargets)
        variants.append(target == skillsmarket::Target::claude ? SkillDetail::Secondary : SkillDetail::Primary);
    return variants;
}

void SkillImportPreview::install(int tool)
{
    if (m_shared)
        m_install(tool);
}

void SkillImportPreview::cancel()
{
    show(std::nullopt);
}

} // namespace tavrik
