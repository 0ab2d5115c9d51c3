#include "ui/agents/RunListModel.h"

#include "common/DateText.h"
#include "common/Text.h"

#include <QVariantMap>

namespace tavrik {

RunListModel::RunListModel(QLocale locale, QTimeZone timeZone, QObject* parent)
    : QAbstractListModel(parent)
    , m_locale(std::move(locale))
    , m_timeZone(std::move(timeZone))
{
}

int RunListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_runs.size());
}

QVariant RunListModel::data(const QModelIndex& index, int role) const
{
    const WorkflowRun* run = at(index.row());
    if (!run || index.parent().isValid())
        return {};
    switch (role) {
    case RunIDRole:
        return QVariant::fromValue(run->id.value_or(0));
    case RanAtTextRole:
        return abbreviatedDateTimeText(run->ranAt, m_locale, m_timeZone);
    case FailedRole:
        return run->status == QLatin1String("failed");
    case OutputRole:
        return run->output;
    case LongRole:
        return isLong(run->output);
    case OpenRole:
        return isOpen(*run);
    case ToggleTextRole:
        return isOpen(*run) ? QStringLiteral("Show less") : QStringLiteral("Show all");
    case StepsRole: {
        QVariantList steps;
        for (const AgentStep& step : shownSteps(*run)) {
            steps.append(QVariantMap{{QStringLiteral("name"), step.name},
                                     {QStringLiteral("state"), int(step.state)},
                                     {QStringLiteral("symbol"), symbolOf(step.state)},
                                     {QStringLiteral("detail"), step.detail}});
        }
        return steps;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> RunListModel::roleNames() const
{
    return {{RunIDRole, "runID"}, {RanAtTextRole, "ranAtText"}, {FailedRole, "failed"},         {OutputRole, "output"},
            {LongRole, "isLong"}, {OpenRole, "open"},           {ToggleTextRole, "toggleText"}, {StepsRole, "steps"}};
}

const WorkflowRun* RunListModel::at(int row) const
{
    return row >= 0 && row < m_runs.size() ? &m_runs[row] : nullptr;
}

void RunListModel::setRuns(std::int64_t agentID, QList<WorkflowRun> runs)
{
    const bool sameRows = agentID == m_agentID && runs.size() == m_runs.size()
        && std::equal(runs.begin(), runs.end(), m_runs.begin(), [](const WorkflowRun& a, const WorkflowRun& b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        if (agentID != m_agentID)
            m_open.clear();
        m_agentID = agentID;
        m_runs = std::move(runs);
        endResetModel();
        return;
    }
    for (int row = 0; row < runs.size(); ++row) {
        if (runs[row] == m_runs[row])
            continue;
        m_runs[row] = std::move(runs[row]);
        emit dataChanged(index(row), index(row));
    }
}

void RunListModel::clear()
{
    setRuns(0, {});
}

void RunListModel::toggleOpen(int row)
{
    const WorkflowRun* run = at(row);
    if (!run || !run->id)
        return;
    if (!m_open.remove(*run->id))
        m_open.insert(*run->id);
    emit dataChanged(index(row), index(row), {OpenRole, ToggleTextRole});
}

bool RunListModel::isOpen(const WorkflowRun& run) const
{
    return run.id && m_open.contains(*run.id);
}

bool RunListModel::isLong(const QString& output)
{
    // Counted as the user sees them; the cheap UTF-16 length bounds it first.
    return (output.size() > kLongCharacters && graphemeCount(output) > kLongCharacters)
        || output.split(u'\n', Qt::SkipEmptyParts).size() > kFoldedLines;
}

std::vector<AgentStep> RunListModel::shownSteps(const WorkflowRun& run)
{
    std::vector<AgentStep> steps = run.decodedSteps();
    if (steps.empty())
        steps.push_back(AgentStep{QStringLiteral("Ran"), AgentStep::State::done, QString()});
    return steps;
}

QString RunListModel::symbolOf(AgentStep::State state)
{
    switch (state) {
    case AgentStep::State::done:
        return QStringLiteral("checkmark");
    case AgentStep::State::failed:
        return QStringLiteral("xmark");
    case AgentStep::State::skipped:
        return QStringLiteral("minus");
    }
    return {};
}

} // namespace tavrik
