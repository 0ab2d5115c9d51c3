#include "agents/AgentSummaries.h"

#include "agents/AgentEvent.h"
#include "agents/Plugins.h"
#include "connectors/ConnectorKind.h"

#include <QStringList>

#include <algorithm>

namespace tavrik::agentsummary {

QString scheduleSummary(const WorkflowRecord& agent, const QLocale& locale)
{
    // Printed as is, even outside 0 … 23: the text shows what is stored.
    const QString time = QString::asprintf("%02d:00", agent.hour);
    switch (agent.schedule) {
    case WorkflowRecord::Schedule::hourly:
        return QStringLiteral("Every hour");
    case WorkflowRecord::Schedule::daily:
        return QStringLiteral("Every day at ") + time;
    case WorkflowRecord::Schedule::weekly: {
        // Our weekdays count from Sunday = 1; QLocale's from Monday = 1 to Sunday = 7.
        const int sundayFirst = std::clamp(agent.weekday - 1, 0, 6);
        const int qtDay = sundayFirst == 0 ? 7 : sundayFirst;
        return locale.dayName(qtDay, QLocale::LongFormat) + QStringLiteral("s at ") + time;
    }
    }
    return {};
}

QString triggerSummary(const WorkflowRecord& agent, const AppNames& appNames, const QLocale& locale)
{
    switch (triggerKindOf(agent)) {
    case AgentTriggerKind::meetingEnded:
        return QStringLiteral("When a meeting ends");
    case AgentTriggerKind::dayStarted:
        return QStringLiteral("When my day starts");
    case AgentTriggerKind::watched:
        return QStringLiteral("When \u201C") + agent.triggerValue.value_or(QString()) + QStringLiteral("\u201D appears");
    case AgentTriggerKind::appOpened:
        return QStringLiteral("When I open ") + appNameOf(agent, appNames);
    case AgentTriggerKind::schedule:
        break;
    }
    return scheduleSummary(agent, locale);
}

QString deliverySummary(const WorkflowRecord& agent, const PluginNames& pluginName)
{
    QStringList parts;
    if (agent.saveToNotes)
        parts << QStringLiteral("notes");
    if (agent.sendTo) {
        const QString& sendTo = *agent.sendTo;
        if (const std::optional<ConnectorKind> kind = connectorKindFromRaw(sendTo))
            parts << displayName(*kind);
        else if (const std::optional<QString> slug = Plugins::destinationSlug(sendTo))
            parts << (pluginName ? pluginName(*slug).value_or(*slug) : *slug);
    }
    if (agent.notify)
        parts << QStringLiteral("notification");
    if (parts.isEmpty())
        return {};
    return QStringLiteral(" \u2192 ") + parts.join(QStringLiteral(", "));
}

QString appNameOf(const WorkflowRecord& agent, const AppNames& appNames)
{
    if (!agent.triggerValue)
        return {};
    const QString& appID = *agent.triggerValue;
    return appNames ? appNames(appID).value_or(appID) : appID;
}

} // namespace tavrik::agentsummary
