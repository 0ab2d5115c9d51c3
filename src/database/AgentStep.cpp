#include "database/AgentStep.h"

#include "common/Json.h"

namespace tavrik {

QString rawValue(AgentStep::State state)
{
    switch (state) {
    case AgentStep::State::done:
        return QStringLiteral("done");
    case AgentStep::State::failed:
        return QStringLiteral("failed");
    case AgentStep::State::skipped:
        return QStringLiteral("skipped");
    }
    return QStringLiteral("done");
}

std::optional<AgentStep::State> agentStepStateFromRaw(QStringView raw)
{
    if (raw == u"done")
        return AgentStep::State::done;
    if (raw == u"failed")
        return AgentStep::State::failed;
    if (raw == u"skipped")
        return AgentStep::State::skipped;
    return std::nullopt;
}

nlohmann::json AgentStep::toJson() const
{
    return nlohmann::json{{"name", name}, {"state", rawValue(state)}, {"detail", detail}};
}

std::optional<AgentStep> AgentStep::fromJson(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto name = object.find("name");
    const auto state = object.find("state");
    const auto detail = object.find("detail");
    if (name == object.end() || state == object.end() || detail == object.end() || !name->is_string() || !state->is_string()
        || !detail->is_string())
        return std::nullopt;
    const auto parsedState = agentStepStateFromRaw(QString::fromStdString(state->get<std::string>()));
    if (!parsedState)
        return std::nullopt;
    return AgentStep{QString::fromStdString(name->get<std::string>()), *parsedState, QString::fromStdString(detail->get<std::string>())};
}

} // namespace tavrik
