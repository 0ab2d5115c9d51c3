#include "ui/settings/DesktopSessionModel.h"

#include "common/MainThread.h"
#include "ui/settings/GeneralSettingsModel.h"

namespace tavrik {

namespace {

QString titleOf(const QString& name)
{
    if (name == QLatin1String("search"))
        return QStringLiteral("Ask");
    if (name == QLatin1String("rewind"))
        return QStringLiteral("Rewind");
    if (name == QLatin1String("remember"))
        return QStringLiteral("Remember");
    return name;
}

} // namespace

QString DesktopSessionModel::command(const QString& action)
{
    return QStringLiteral("tavrik --action ") + action;
}

DesktopSessionModel::DesktopSessionModel(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

DesktopSessionModel::ShortcutMode DesktopSessionModel::shortcutMode() const
{
    return m_hooks.shortcutMode ? m_hooks.shortcutMode() : ShortcutMode::systemHotkeys;
}

QString DesktopSessionModel::shortcutNote() const
{
    switch (shortcutMode()) {
    case ShortcutMode::systemHotkeys:
        return kSystemHotkeysNote;
    case ShortcutMode::portal:
        return m_hooks.shortcutsRefused && m_hooks.shortcutsRefused() ? kPortalRefusedNote : kPortalNote;
    case ShortcutMode::desktopActions:
        return kDesktopActionsNote;
    }
    return {};
}

QVariantMap DesktopSessionModel::grantedTriggers() const
{
    QVariantMap granted;
    if (shortcutMode() != ShortcutMode::portal || !m_hooks.grantedTrigger)
        return granted;
    for (const QString& name : GeneralSettingsModel::shortcutNames()) {
        const QString trigger = m_hooks.grantedTrigger(name);
        if (!trigger.isEmpty())
            granted.insert(name, trigger);
    }
    return granted;
}

QVariantList DesktopSessionModel::commands() const
{
    QVariantList rows;
    if (shortcutMode() != ShortcutMode::desktopActions || !m_hooks.desktopAction)
        return rows;
    for (const QString& name : GeneralSettingsModel::shortcutNames()) {
        const QString action = m_hooks.desktopAction(name);
        if (action.isEmpty())
            continue;
        rows.append(QVariantMap{
            {QStringLiteral("name"), name}, {QStringLiteral("title"), titleOf(name)}, {QStringLiteral("command"), command(action)}});
    }
    return rows;
}

QString DesktopSessionModel::screenProblem() const
{
    if (!m_hooks.wayland || !m_hooks.screenChoice)
        return {};
    return screenChoiceProblem(m_hooks.screenChoice());
}

void DesktopSessionModel::copyCommand(const QString& name)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_hooks.copy || !m_hooks.desktopAction)
        return;
    const QString action = m_hooks.desktopAction(name);
    if (action.isEmpty())
        return;
    m_hooks.copy(command(action));
    m_copiedName = name;
    emit changed();
}

void DesktopSessionModel::chooseScreensAgain()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (canChooseScreensAgain())
        m_hooks.chooseScreensAgain();
    emit changed();
}

} // namespace tavrik
