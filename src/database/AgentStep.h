#pragma once

#include "database/Statement.h"

#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tavrik {

// One step of an agent run, as recorded in workflowRun.steps: a JSON object
// {"name": text, "state": "done"|"failed"|"skipped", "detail": text}.
struct AgentStep {
    enum class State { done, failed, skipped };

    QString name;
    State state = State::done;
    QString detail;

    bool operator==(const AgentStep& other) const = default;

    nlohmann::json toJson() const;
    // All three keys required with the right kinds; extra keys are ignored.
    static std::optional<AgentStep> fromJson(const nlohmann::json& object);
};

QString rawValue(AgentStep::State state);
std::optional<AgentStep::State> agentStepStateFromRaw(QStringView raw);

template <>
struct StoredEnum<AgentStep::State> {
    static QString rawValue(AgentStep::State value) { return tavrik::rawValue(value); }
    static std::optional<AgentStep::State> fromRaw(QStringView raw) { return agentStepStateFromRaw(raw); }
};

} // namespace tavrik
