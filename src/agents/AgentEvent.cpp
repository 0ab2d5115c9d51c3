#include "agents/AgentEvent.h"

#include "common/Text.h"
#include "database/Records.h"

namespace tavrik {

namespace {

constexpr qint64 kCoolDownSeconds = 3600;

bool cooledDown(const WorkflowRecord& agent, const QDateTime& now)
{
    return !agent.lastRunAt || agent.lastRunAt->secsTo(now) >= kCoolDownSeconds;
}

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString AgentEvent::label() const
{
    switch (kind) {
    case Kind::meetingEnded:
        return QStringLiteral("Meeting ended");
    case Kind::watched:
        return QStringLiteral("\u201C") + term + QStringLiteral("\u201D appeared");
    case Kind::appOpened:
        return name + QStringLiteral(" opened");
    case Kind::schedule:
        return QStringLiteral("On schedule");
    case Kind::dayStarted:
        return QStringLiteral("Day started");
    }
    return {};
}

AgentTriggerKind AgentEvent::firedKind() const
{
    switch (kind) {
    case Kind::meetingEnded:
        return AgentTriggerKind::meetingEnded;
    case Kind::watched:
        return AgentTriggerKind::watched;
    case Kind::appOpened:
        return AgentTriggerKind::appOpened;
    case Kind::schedule:
        return AgentTriggerKind::schedule;
    case Kind::dayStarted:
        return AgentTriggerKind::dayStarted;
    }
    return AgentTriggerKind::schedule;
}

bool AgentEvent::operator==(const AgentEvent& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::meetingEnded:
        return meetingID == other.meetingID;
    case Kind::watched:
        return term == other.term;
    case Kind::appOpened:
        return bundleID == other.bundleID && name == other.name;
    case Kind::schedule:
    case Kind::dayStarted:
        return true;
    }
    return true;
}

AgentTriggerKind triggerKindOf(const WorkflowRecord& agent)
{
    return agentTriggerKindFromRaw(agent.trigger).value_or(AgentTriggerKind::schedule);
}

bool matches(const WorkflowRecord& agent, const AgentEvent& event, const QDateTime& now, const QTimeZone& timeZone)
{
    if (!agent.enabled || triggerKindOf(agent) != event.firedKind())
        return false;
    switch (event.kind) {
    case AgentEvent::Kind::schedule:
        return agent.isDue(now, timeZone);
    case AgentEvent::Kind::dayStarted:
        return !agent.lastRunAt || agent.lastRunAt->toTimeZone(timeZone).date() != now.toTimeZone(timeZone).date();
    case AgentEvent::Kind::meetingEnded:
        return true;
    case AgentEvent::Kind::watched: {
        if (!agent.triggerValue)
            return false;
        const QString word = trimmedSpacesAndTabs(*agent.triggerValue);
        if (word.isEmpty() || foldedForComparison(word) != foldedForComparison(event.term))
            return false;
        return cooledDown(agent, now);
    }
    case AgentEvent::Kind::appOpened:
        return agent.triggerValue && *agent.triggerValue == event.bundleID && cooledDown(agent, now);
    }
    return false;
}

} // namespace tavrik
