#include "ui/connect/AdvancedConnectCardModel.h"

#include "common/MainThread.h"

namespace tavrik {

AdvancedConnectCardModel::AdvancedConnectCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_shown = read();
}

void AdvancedConnectCardModel::setOpen(bool open)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (open == m_open)
        return;
    m_open = open;
    m_console.reset(open && m_services.makeConsole ? m_services.makeConsole() : nullptr);
    emit openChanged();
}

QString AdvancedConnectCardModel::routes() const
{
    return QStringLiteral("Routes: health, stats, apps, search, recent, memories/{id}, frames/{id}, meetings, digests, profile, skills, "
                          "workflows, POST sql, POST ask, POST workflows/{id}/run.");
}

QString AdvancedConnectCardModel::tools() const
{
    return QStringLiteral("MCP tools: search_memory, recent_memories, get_memory, list_apps, list_meetings, get_meeting, daily_digests, "
                          "user_profile, ask_tavrik, query_sql, list_skills, get_skill, run_workflow, workflow_outputs, memory_stats.");
}

AdvancedConnectCardModel::Shown AdvancedConnectCardModel::read() const
{
    const int port = m_services.localAPIPort ? m_services.localAPIPort() : 0;
    const std::optional<QString> error = m_services.localAPIError ? m_services.localAPIError() : std::nullopt;
    return {QStringLiteral("http://127.0.0.1:") + QString::number(port >= 1 ? port : kPlaceholderPort) + QStringLiteral("/v1"),
            m_services.localAPIEnabled && m_services.localAPIEnabled(), error.value_or(QString())};
}

void AdvancedConnectCardModel::revealConfig()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.revealConfig && actionsEnabled())
        m_services.revealConfig();
}

void AdvancedConnectCardModel::renewToken()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.renewToken && actionsEnabled())
        m_services.renewToken();
}

void AdvancedConnectCardModel::localAPIDidChange()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Shown now = read();
    if (now == m_shown)
        return;
    m_shown = std::move(now);
    emit changed();
}

} // namespace tavrik
