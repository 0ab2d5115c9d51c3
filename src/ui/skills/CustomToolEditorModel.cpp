#include "ui/skills/CustomToolEditorModel.h"

#include "common/Text.h"

#include <QVariantMap>

namespace tavrik {

CustomToolEditorModel::CustomToolEditorModel(Done done, QObject* parent)
    : QObject(parent)
    , m_done(std::move(done))
{
}

void CustomToolEditorModel::open(const CustomToolRecord& tool)
{
    m_tool = tool;
    m_shown = true;
    emit changed();
    emit shownChanged(); // also when already shown: the title may differ
}

QString CustomToolEditorModel::title() const
{
    return m_tool.id ? QStringLiteral("Edit tool") : QStringLiteral("New tool");
}

void CustomToolEditorModel::setName(const QString& name)
{
    if (name != m_tool.name) {
        m_tool.name = name;
        emit changed();
    }
}

void CustomToolEditorModel::setDescription(const QString& description)
{
    if (description != m_tool.description) {
        m_tool.description = description;
        emit changed();
    }
}

void CustomToolEditorModel::setPrompt(const QString& prompt)
{
    if (prompt != m_tool.prompt) {
        m_tool.prompt = prompt;
        emit changed();
    }
}

void CustomToolEditorModel::setLookbackHours(int hours)
{
    if (hours != m_tool.lookbackHours) {
        m_tool.lookbackHours = hours;
        emit changed();
    }
}

bool CustomToolEditorModel::canSave() const
{
    return !trimmedSpacesAndTabs(m_tool.name).isEmpty() && !trimmedSpacesAndTabs(m_tool.prompt).isEmpty();
}

QVariantList CustomToolEditorModel::lookbackOptions()
{
    auto option = [](int hours, const char* title) {
        return QVariantMap{{QStringLiteral("value"), hours}, {QStringLiteral("title"), QString::fromUtf8(title)}};
    };
    return {option(6, "6 h"), option(24, "1 day"), option(168, "7 days"), option(720, "30 days")};
}

void CustomToolEditorModel::save()
{
    if (m_shown && canSave())
        finish(m_tool);
}

void CustomToolEditorModel::cancel()
{
    if (m_shown)
        finish(std::nullopt);
}

void CustomToolEditorModel::finish(std::optional<CustomToolRecord> result)
{
    // Closed first: the hook stores and reloads, and a sheet still marked
    // shown could be answered twice.
    m_shown = false;
    emit shownChanged();
    if (m_done)
        m_done(std::move(result));
}

} // namespace tavrik
