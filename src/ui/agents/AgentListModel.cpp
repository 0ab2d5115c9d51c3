#include "ui/agents/AgentListModel.h"

#include "agents/AgentEvent.h"
#include "common/DateText.h"

namespace tavrik {

AgentListModel::AgentListModel(QLocale locale, QTimeZone timeZone, QObject* parent)
    : QAbstractListModel(parent)
    , m_locale(std::move(locale))
    , m_timeZone(std::move(timeZone))
{
}

int AgentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant AgentListModel::data(const QModelIndex& index, int role) const
{
    const Entry* entry = at(index.row());
    if (!entry || index.parent().isValid())
        return {};
    const WorkflowRecord& agent = entry->agent;
    const bool running = agent.id.has_value() && agent.id == m_runningID;
    switch (role) {
    case AgentIDRole:
        return QVariant::fromValue(agent.id.value_or(0));
    case NameRole:
        return agent.name;
    case SubtitleRole:
        return entry->subtitle;
    case SymbolRole:
        return symbolOf(agent);
    case EnabledRole:
        return agent.enabled;
    case RunningRole:
        return running;
    case RunButtonTextRole:
        return running ? QStringLiteral("Running…") : QStringLiteral("Run now");
    case RunEnabledRole:
        return !m_runningID.has_value();
    case ExpandedRole:
        return agent.id.has_value() && agent.id == m_expanded;
    case HasRunsRole:
        return !entry->runs.isEmpty();
    case LastRunFailedRole:
        return !entry->runs.isEmpty() && entry->runs.front().status == QLatin1String("failed");
    case LastRunTextRole:
        return entry->runs.isEmpty() ? QString() : lastRunText(entry->runs.front());
    default:
        return {};
    }
}

QHash<int, QByteArray> AgentListModel::roleNames() const
{
    return {
        {AgentIDRole, "agentID"},      {NameRole, "name"},       {SubtitleRole, "subtitle"},           {SymbolRole, "symbol"},
        {EnabledRole, "agentEnabled"}, {RunningRole, "running"}, {RunButtonTextRole, "runButtonText"}, {RunEnabledRole, "runEnabled"},
        {ExpandedRole, "expanded"},    {HasRunsRole, "hasRuns"}, {LastRunFailedRole, "lastRunFailed"}, {LastRunTextRole, "lastRunText"}};
}

const AgentListModel::Entry* AgentListModel::at(int row) const
{
    return row >= 0 && row < m_entries.size() ? &m_entries[row] : nullptr;
}

const AgentListModel::Entry* AgentListModel::entryOf(std::optional<std::int64_t> id) const
{
    return at(rowOf(id));
}

void AgentListModel::setEntries(QList<Entry> entries)
{
    const bool sameRows = entries.size() == m_entries.size()
        && std::equal(entries.begin(), entries.end(), m_entries.begin(),
                      [](const Entry& a, const Entry& b) { return a.agent.id == b.agent.id; });
    if (!sameRows) {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
        return;
    }
    for (int row = 0; row < entries.size(); ++row) {
        if (entries[row] == m_entries[row])
            continue;
        m_entries[row] = std::move(entries[row]);
        rowChanged(row, {});
    }
}

void AgentListModel::setExpanded(std::optional<std::int64_t> id)
{
    if (id == m_expanded)
        return;
    const int before = rowOf(m_expanded);
    m_expanded = id;
    if (before >= 0)
        rowChanged(before, {ExpandedRole});
    if (const int after = rowOf(id); after >= 0)
        rowChanged(after, {ExpandedRole});
}

void AgentListModel::setRunningID(std::optional<std::int64_t> id)
{
    if (id == m_runningID)
        return;
    m_runningID = id;
    // Every row's button follows whether any agent runs.
    rowsChanged({RunningRole, RunButtonTextRole, RunEnabledRole});
}

QString AgentListModel::symbolOf(const WorkflowRecord& agent)
{
    switch (triggerKindOf(agent)) {
    case AgentTriggerKind::schedule:
        return QStringLiteral("clock");
    case AgentTriggerKind::meetingEnded:
        return QStringLiteral("waveform");
    case AgentTriggerKind::dayStarted:
        return QStringLiteral("sunrise");
    case AgentTriggerKind::watched:
        return QStringLiteral("eye");
    case AgentTriggerKind::appOpened:
        return QStringLiteral("app.badge");
    }
    return QStringLiteral("clock");
}

QString AgentListModel::lastRunText(const WorkflowRun& run) const
{
    return QStringLiteral("Last run ") + abbreviatedDateTimeText(run.ranAt, m_locale, m_timeZone) + QStringLiteral(" · ")
        + (run.trigger.isEmpty() ? QStringLiteral("On schedule") : run.trigger);
}

int AgentListModel::rowOf(std::optional<std::int64_t> id) const
{
    if (!id)
        return -1;
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].agent.id == id)
            return row;
    }
    return -1;
}

void AgentListModel::rowsChanged(const QList<int>& roles)
{
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1), roles);
}

void AgentListModel::rowChanged(int row, const QList<int>& roles)
{
    emit dataChanged(index(row), index(row), roles);
}

} // namespace tavrik
