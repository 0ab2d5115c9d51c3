// Throw-away stand-in for the agent file, template and summary logic until
// it lands; removed before merging.
#include "agents/AgentMarkdown.h"
#include "agents/AgentSummaries.h"
#include "agents/AgentTemplates.h"
#include "connectors/ConnectorKind.h"
#include "database/AgentTriggerKind.h"

namespace tavrik {

namespace agentmarkdown {

const QStringList& weekdayTokens()
{
    static const QStringList tokens{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    return tokens;
}

std::optional<int> parseHour(const QString& text)
{
    bool ok = false;
    const int hour = text.section(u':', 0, 0).toInt(&ok);
    return ok && hour >= 0 && hour < 24 ? std::optional<int>(hour) : std::nullopt;
}

std::optional<bool> parseBool(const QString& text)
{
    if (text == "true" || text == "yes" || text == "on")
        return true;
    if (text == "false" || text == "no" || text == "off")
        return false;
    return std::nullopt;
}

WorkflowRecord parse(const QString& text, const WorkflowRecord& base)
{
    QStringList lines = text.split(u'\n');
    if (lines.isEmpty() || lines.front().trimmed() != "---")
        throw ParseError(QStringLiteral("The file must start with front matter between two --- lines."));
    WorkflowRecord agent = base;
    agent.triggerValue.reset();
    agent.sendTo.reset();
    agent.lookbackHours = 0;
    int i = 1;
    for (; i < lines.size() && lines[i].trimmed() != "---"; ++i) {
        const QString key = lines[i].section(u':', 0, 0).trimmed();
        const QString value = lines[i].section(u':', 1).trimmed();
        if (key == "name")
            agent.name = value;
        else if (key == "trigger")
            agent.trigger = value;
        else if (key == "save_to_notes")
            agent.saveToNotes = parseBool(value).value_or(agent.saveToNotes);
        else if (key == "notify")
            agent.notify = parseBool(value).value_or(agent.notify);
        else if (key == "hour")
            agent.hour = parseHour(value).value_or(agent.hour);
    }
    if (i == lines.size())
        throw ParseError(QStringLiteral("The file must start with front matter between two --- lines."));
    if (agent.name.isEmpty())
        throw ParseError(QStringLiteral("The agent needs a name."));
    agent.prompt = lines.mid(i + 1).join(u'\n').trimmed();
    return agent;
}

QString render(const WorkflowRecord& agent)
{
    return QStringLiteral("---\nname: %1\ntrigger: %2\nhour: %3\nsave_to_notes: %4\nnotify: %5\n---\n\n%6\n")
        .arg(agent.name, agent.trigger)
        .arg(agent.hour)
        .arg(agent.saveToNotes ? "true" : "false", agent.notify ? "true" : "false", agent.prompt);
}

} // namespace agentmarkdown

const QList<WorkflowRecord>& agentTemplates()
{
    static const QList<WorkflowRecord> templates = [] {
        WorkflowRecord digest;
        digest.name = QStringLiteral("Daily digest");
        digest.prompt = QStringLiteral("Summarise the day.");
        digest.saveToNotes = true;
        digest.lastRunAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        digest.createdAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        WorkflowRecord meeting;
        meeting.name = QStringLiteral("Meeting notes");
        meeting.trigger = QStringLiteral("meeting_ended");
        meeting.createdAt = digest.createdAt;
        return QList<WorkflowRecord>{digest, meeting};
    }();
    return templates;
}

namespace agentsummary {

QString scheduleSummary(const WorkflowRecord& agent, const QLocale& locale)
{
    const QString time = QStringLiteral("%1:00").arg(agent.hour, 2, 10, QChar(u'0'));
    switch (agent.schedule) {
    case WorkflowRecord::Schedule::hourly:
        return QStringLiteral("Every hour");
    case WorkflowRecord::Schedule::daily:
        return QStringLiteral("Every day at ") + time;
    case WorkflowRecord::Schedule::weekly:
        return locale.dayName(agent.weekday == 1 ? 7 : agent.weekday - 1) + QStringLiteral("s at ") + time;
    }
    return {};
}

QString appNameOf(const WorkflowRecord& agent, const AppNames& appNames)
{
    if (!agent.triggerValue)
        return {};
    const std::optional<QString> name = appNames ? appNames(*agent.triggerValue) : std::nullopt;
    return name.value_or(*agent.triggerValue);
}

QString triggerSummary(const WorkflowRecord& agent, const AppNames& appNames, const QLocale& locale)
{
    switch (agentTriggerKindFromRaw(agent.trigger).value_or(AgentTriggerKind::schedule)) {
    case AgentTriggerKind::meetingEnded:
        return QStringLiteral("When a meeting ends");
    case AgentTriggerKind::dayStarted:
        return QStringLiteral("When my day starts");
    case AgentTriggerKind::watched:
        return QStringLiteral("When “") + agent.triggerValue.value_or(QString()) + QStringLiteral("” appears");
    case AgentTriggerKind::appOpened:
        return QStringLiteral("When I open ") + appNameOf(agent, appNames);
    case AgentTriggerKind::schedule:
        break;
    }
    return scheduleSummary(agent, locale);
}

QString deliverySummary(const WorkflowRecord& agent)
{
    QStringList parts;
    if (agent.saveToNotes)
        parts << QStringLiteral("notes");
    if (agent.sendTo) {
        if (const auto kind = connectorKindFromRaw(*agent.sendTo))
            parts << displayName(*kind);
    }
    if (agent.notify)
        parts << QStringLiteral("notification");
    return parts.isEmpty() ? QString() : QStringLiteral(" → ") + parts.join(QStringLiteral(", "));
}

} // namespace agentsummary
} // namespace tavrik
