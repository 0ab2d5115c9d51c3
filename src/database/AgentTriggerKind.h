#pragma once

#include "database/Statement.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tavrik {

// The kinds of event that start an agent; workflow.trigger holds the raw value.
// Only the kinds live here, for the stored records; the agents subsystem builds
// its trigger type on them.
enum class AgentTriggerKind { schedule, meetingEnded, dayStarted, watched, appOpened };

// "schedule", "meeting_ended", "day_started", "watched", "app_opened".
QString rawValue(AgentTriggerKind kind);
// Exact match, letter case included; nothing for any other text.
std::optional<AgentTriggerKind> agentTriggerKindFromRaw(QStringView raw);

template <>
struct StoredEnum<AgentTriggerKind> {
    static QString rawValue(AgentTriggerKind value) { return tavrik::rawValue(value); }
    static std::optional<AgentTriggerKind> fromRaw(QStringView raw) { return agentTriggerKindFromRaw(raw); }
};

} // namespace tavrik
