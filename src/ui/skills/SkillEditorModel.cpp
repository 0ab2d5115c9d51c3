#include "ui/skills/SkillEditorModel.h"

namespace tavrik {

SkillEditorModel::SkillEditorModel(Done done, QObject* parent)
    : QObject(parent)
    , m_done(std::move(done))
{
}

void SkillEditorModel::edit(const SkillRecord& skill)
{
    const bool wasOpen = isOpen();
    m_skill = skill;
    emit skillChanged();
    if (!wasOpen)
        emit openChanged();
}

QString SkillEditorModel::name() const
{
    return m_skill ? m_skill->name : QString();
}

QString SkillEditorModel::description() const
{
    return m_skill ? m_skill->description : QString();
}

QString SkillEditorModel::body() const
{
    return m_skill ? m_skill->body : QString();
}

void SkillEditorModel::setName(const QString& name)
{
    set(&SkillRecord::name, name);
}

void SkillEditorModel::setDescription(const QString& description)
{
    set(&SkillRecord::description, description);
}

void SkillEditorModel::setBody(const QString& body)
{
    set(&SkillRecord::body, body);
}

bool SkillEditorModel::canSave() const
{
    if (!m_skill)
        return false;
    // Horizontal white space only: a name of line breaks still counts.
    for (QChar c : m_skill->name) {
        if (c != u' ' && c != u'\t')
            return true;
    }
    return false;
}

void SkillEditorModel::save()
{
    if (canSave())
        finish(m_skill);
}

void SkillEditorModel::cancel()
{
    if (isOpen())
        finish(std::nullopt);
}

void SkillEditorModel::set(QString SkillRecord::*field, const QString& value)
{
    if (!m_skill || (*m_skill).*field == value)
        return;
    (*m_skill).*field = value;
    emit skillChanged();
}

void SkillEditorModel::finish(std::optional<SkillRecord> outcome)
{
    // Closed before `done` runs, so a reload it starts sees a closed sheet.
    m_skill.reset();
    emit openChanged();
    emit skillChanged();
    if (m_done)
        m_done(std::move(outcome));
}

} // namespace tavrik
