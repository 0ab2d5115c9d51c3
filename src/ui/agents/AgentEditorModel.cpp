#include "ui/agents/AgentEditorModel.h"

namespace tavrik {

AgentEditorModel::AgentEditorModel(Services services, Done done, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_done(std::move(done))
{
}

void AgentEditorModel::edit(const WorkflowRecord& agent)
{
    const bool wasOpen = isOpen();
    m_agent = agent;
    emit agentChanged();
    if (!wasOpen)
        emit openChanged();
}

QString AgentEditorModel::title() const
{
    return m_agent && m_agent->id ? QStringLiteral("Edit agent") : QStringLiteral("New agent");
}

void AgentEditorModel::save()
{
    if (m_agent)
        finish(m_agent);
}

void AgentEditorModel::cancel()
{
    if (m_agent)
        finish(std::nullopt);
}

void AgentEditorModel::finish(std::optional<WorkflowRecord> outcome)
{
    m_agent.reset();
    emit openChanged();
    if (m_done)
        m_done(std::move(outcome));
}

} // namespace tavrik
