#include "database/AgentTriggerKind.h"

namespace tavrik {

QString rawValue(AgentTriggerKind kind)
{
    switch (kind) {
    case AgentTriggerKind::schedule:
        return QStringLiteral("schedule");
    case AgentTriggerKind::meetingEnded:
        return QStringLiteral("meeting_ended");
    case AgentTriggerKind::dayStarted:
        return QStringLiteral("day_started");
    case AgentTriggerKind::watched:
        return QStringLiteral("watched");
    case AgentTriggerKind::appOpened:
        return QStringLiteral("app_opened");
    }
    return QStringLiteral("schedule");
}

std::optional<AgentTriggerKind> agentTriggerKindFromRaw(QStringView raw)
{
    if (raw == u"schedule")
        return AgentTriggerKind::schedule;
    if (raw == u"meeting_ended")
        return AgentTriggerKind::meetingEnded;
    if (raw == u"day_started")
        return AgentTriggerKind::dayStarted;
    if (raw == u"watched")
        return AgentTriggerKind::watched;
    if (raw == u"app_opened")
        return AgentTriggerKind::appOpened;
    return std::nullopt;
}

} // namespace tavrik
