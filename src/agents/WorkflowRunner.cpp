#include "agents/WorkflowRunner.h"

#include "agents/Plugins.h"
#include "common/DateText.h"
#include "common/FailureSentence.h"
#include "common/Log.h"
#include "common/Text.h"
#include "connectors/ConnectorClient.h"
#include "connectors/ConnectorKind.h"
#include "connectors/MarkdownVault.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "database/WorkflowStore.h"
#include "insights/InsightsGenerator.h"
#include "models/LocalModel.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <exception>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kNothingRecorded = u"Nothing was recorded for this run."_s;
constexpr qsizetype kPluginTextLimit = 300; // user-perceived characters
constexpr qsizetype kNotificationBodyLimit = 120;

// Removes the agent from the running set on every way out of a run.
class RunningMark {
public:
    RunningMark(std::mutex& mutex, QSet<std::int64_t>& running, std::int64_t id)
        : m_mutex(mutex)
        , m_running(running)
        , m_id(id)
    {
    }
    ~RunningMark()
    {
        std::lock_guard lock(m_mutex);
        m_running.remove(m_id);
    }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    std::mutex& m_mutex;
    QSet<std::int64_t>& m_running;
    std::int64_t m_id;
};

QStringList profileFacts(Database& database)
{
    QStringList facts;
    try {
        for (const ProfileNote& note : database.history().profileNotes())
            facts.append(note.text);
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Agent run without facts:" << error.what();
    }
    return facts;
}

QString encodedSteps(const std::vector<AgentStep>& steps)
{
    try {
        nlohmann::json array = nlohmann::json::array();
        for (const AgentStep& step : steps)
            array.push_back(step.toJson());
        return QString::fromStdString(array.dump());
    } catch (const std::exception&) {
        return u"[]"_s;
    }
}

// The first line with something besides white space, cut by user-perceived
// characters; empty when there is none.
QString notificationBody(const QString& output)
{
    for (const QStringView line : QStringView(output).split(u'\n')) {
        const QStringView trimmed = trimmedWhiteSpace(line);
        if (!trimmed.isEmpty())
            return graphemePrefix(trimmed, kNotificationBodyLimit);
    }
    return {};
}

// api.json sits in the data folder, the folder that holds the plugins folder.
std::optional<QString> apiConfigPath()
{
    const std::optional<QString> folder = Plugins::folder();
    if (!folder || folder->isEmpty())
        return std::nullopt;
    return QFileInfo(*folder).dir().filePath(u"api.json"_s);
}

} // namespace

WorkflowRunner::WorkflowRunner(std::shared_ptr<Database> database, Services services)
    : m_database(std::move(database))
    , m_services(std::move(services))
{
}

WorkflowRunner::~WorkflowRunner() = default;

void WorkflowRunner::handle(const AgentEvent& event, const QDateTime& now)
{
    QList<WorkflowRecord> agents;
    try {
        agents = m_database->workflows().workflows();
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Agents could not be read:" << error.what();
        return;
    }
    QList<WorkflowRecord> fired;
    for (const WorkflowRecord& agent : agents) {
        if (matches(agent, event, now, m_services.timeZone))
            fired.append(agent);
    }
    for (const WorkflowRecord& agent : fired)
        run(agent, event, now);
}

bool WorkflowRunner::isRunning(std::int64_t agentID) const
{
    std::lock_guard lock(m_mutex);
    return m_running.contains(agentID);
}

std::optional<WorkflowRun> WorkflowRunner::run(const WorkflowRecord& agent, const AgentEvent& event, const QDateTime& now)
{
    if (!agent.id)
        return std::nullopt;
    {
        std::lock_guard lock(m_mutex);
        if (m_running.contains(*agent.id))
            return std::nullopt;
        m_running.insert(*agent.id);
    }
    const RunningMark mark(m_mutex, m_running, *agent.id);

    const QString trigger = event.label();
    std::vector<AgentStep> steps{{u"Triggered"_s, AgentStep::State::done, trigger}};
    const AgentRunContext context = runContext(agent, event, now);
    const QStringList facts = profileFacts(*m_database);

    QString output;
    if (trimmedWhiteSpace(context.log).isEmpty() || context.summary.startsWith(u"0 "_s)) {
        steps.push_back({u"Read memories"_s, AgentStep::State::skipped, u"Nothing recorded for this"_s});
        output = kNothingRecorded;
    } else {
        steps.push_back({u"Read memories"_s, AgentStep::State::done, context.summary});
        LocalModel* model = m_services.model;
        output = model ? InsightsGenerator::runTask(*model, agent.prompt, context.log, facts, context.period, m_services.texts)
                       : InsightsGenerator::taskFallback(context.log);
        const bool modelAnswers = model && model->isAvailable();
        steps.push_back({u"Wrote"_s, AgentStep::State::done, modelAnswers ? model->displayName() : u"Extractive (no model)"_s});
    }

    const QString title = runTitle(agent, now);
    bool failed = false;

    if (agent.saveToNotes) {
        const std::optional<QString> folder = m_services.notesFolder ? m_services.notesFolder() : std::nullopt;
        const std::optional<QString> written =
            folder && !folder->isEmpty() ? markdownvault::writeAgentNote(agent.name, trigger, output, now, *folder) : std::nullopt;
        if (written)
            steps.push_back({u"Saved to notes"_s, AgentStep::State::done, *written});
        else
            steps.push_back({u"Saved to notes"_s, AgentStep::State::skipped, u"No notes folder (Settings → Connect)"_s});
    }

    const QString sendTo = agent.sendTo.value_or(QString());
    if (const std::optional<ConnectorKind> kind = connectorKindFromRaw(sendTo)) {
        const QString appName = displayName(*kind);
        const QString name = u"Sent to "_s + appName;
        const bool connected = m_services.connectors && m_services.connectors->storedValues(*kind);
        if (!connected) {
            steps.push_back({name, AgentStep::State::skipped, appName + u" is not connected"_s});
        } else {
            try {
                steps.push_back({name, AgentStep::State::done, m_services.connectors->send(*kind, title, output)});
            } catch (...) {
                steps.push_back({name, AgentStep::State::failed, sentenceOf(std::current_exception())});
                failed = true;
            }
        }
    }

    bool stoppedForQuit = false;
    if (const std::optional<QString> slug = Plugins::destinationSlug(sendTo)) {
        if (const std::optional<Plugin> plugin = Plugins::plugin(*slug)) {
            const QString name = u"Ran "_s + plugin->name;
            try {
                if (!m_services.approvals)
                    throw PluginFailure(plugin->name + u" has not been approved yet (Settings → Automation → Plugins)."_s);
                const QByteArray input = Plugins::input(agent.name, trigger, title, output, context.from, context.to);
                const Plugins::Output result = Plugins::run(*plugin, input, apiConfigPath(), *m_services.approvals);
                steps.push_back({name, AgentStep::State::done, graphemePrefix(result.stdoutText, kPluginTextLimit)});
            } catch (...) {
                steps.push_back({name, AgentStep::State::failed, sentenceOf(std::current_exception())});
                failed = true;
            }
            stoppedForQuit = Plugins::stoppedForQuit();
        } else {
            steps.push_back({u"Ran plugin"_s, AgentStep::State::skipped, u"The plugin “"_s + *slug + u"” is not installed"_s});
        }
    }

    if (agent.notify) {
        if (m_services.notify)
            m_services.notify(agent.name + u" is ready"_s, notificationBody(output),
                              u"agent-%1-%2"_s.arg(*agent.id).arg(now.toSecsSinceEpoch()));
        steps.push_back({u"Notified"_s, AgentStep::State::done, QString()});
    }

    WorkflowRun run;
    run.workflowID = *agent.id;
    run.ranAt = now;
    run.periodStart = context.from;
    run.periodEnd = context.to;
    run.output = output;
    run.trigger = trigger;
    run.steps = encodedSteps(steps);
    run.status = failed ? u"failed"_s : u"done"_s;

    // A plugin cut short by quitting says nothing about the plugin; the run
    // is left unstored, as a run the process did not live to finish.
    if (!stoppedForQuit) {
        try {
            m_database->workflows().recordWorkflowRun(run);
        } catch (const std::exception& error) {
            qCWarning(lcApp) << "Agent run not stored:" << error.what();
        }
    }
    qCInfo(lcApp) << "Agent ran";
    return run;
}

QString WorkflowRunner::runTitle(const WorkflowRecord& agent, const QDateTime& now) const
{
    return agent.name + u" · "_s + abbreviatedDateTimeText(now, m_services.locale, m_services.timeZone);
}

} // namespace tavrik
