#include "ui/agents/WorkflowsCardModel.h"

#include "agents/AgentMarkdown.h"
#include "agents/AgentTemplates.h"
#include "agents/Plugins.h"
#include "agents/WorkflowRunner.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "connectors/MarkdownVault.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/WorkflowStore.h"
#include "ui/agents/AgentListModel.h"
#include "ui/agents/RunListModel.h"

#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>

namespace tavrik {

namespace {

constexpr int kShownRuns = 5;

} // namespace

WorkflowsCardModel::WorkflowsCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_answerModel(m_services.answerModel)
    , m_agents(new AgentListModel(m_services.locale, m_services.timeZone, this))
    , m_runs(new RunListModel(m_services.locale, m_services.timeZone, this))
    , m_editor(new AgentEditorModel(
          m_services.editor,
          [this](std::optional<WorkflowRecord> edited) {
              if (edited)
                  save(*edited);
          },
          this))
{
    connect(m_agents, &QAbstractItemModel::modelReset, this, &WorkflowsCardModel::hasAgentsChanged);
    if (m_answerModel)
        connect(m_answerModel, &AnswerModelStatus::changed, this, &WorkflowsCardModel::answerModelChanged);
}

QString WorkflowsCardModel::intro() const
{
    QString writes = QStringLiteral("writes with the answer model");
    if (const AnswerModelStatus* status = m_answerModel) {
        // Which one and why not is the line under the intro.
        if (!status->canAnswer())
            writes = QStringLiteral("writes with the answer model once one is ready");
        else if (status->isLocal())
            writes = QStringLiteral("writes with ") + (status->backend() == ModelBackend::builtIn ? QStringLiteral("the ") : QString())
                + backendTitle(status->backend()) + QStringLiteral(" on this computer");
        else
            writes = QStringLiteral("writes with ") + backendTitle(status->backend()) + QStringLiteral(" using your key, off this computer");
    }
    return QStringLiteral("Agents run on this computer when something happens: on a schedule, when a meeting ends, when your day "
                          "starts, when a word appears on screen, or when you open an app. Each one reads your memories, ")
        + writes + QStringLiteral(", and can save to your notes, notify you, or send to a connected app or a plugin.");
}

QString WorkflowsCardModel::modelNotReadyLine() const
{
    return m_answerModel ? m_answerModel->notReadyLine() : QString();
}

bool WorkflowsCardModel::canOpenModelSettings() const
{
    return m_answerModel && m_answerModel->canOpenSettings();
}

void WorkflowsCardModel::openModelSettings()
{
    if (m_answerModel)
        m_answerModel->openSettings();
}

WorkflowsCardModel::~WorkflowsCardModel() = default;

bool WorkflowsCardModel::hasAgents() const
{
    return m_agents->rowCount() > 0;
}

QStringList WorkflowsCardModel::templateTitles() const
{
    QStringList titles;
    for (const WorkflowRecord& agent : agentTemplates())
        titles << agent.name + QStringLiteral(" · ") + agentsummary::triggerSummary(agent, m_services.appNames, m_services.locale);
    return titles;
}

std::shared_ptr<Database> WorkflowsCardModel::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

QDateTime WorkflowsCardModel::now() const
{
    return (m_services.clock ? *m_services.clock : Clock::system()).now();
}

void WorkflowsCardModel::load()
{
    std::shared_ptr<Database> database = this->database();
    if (!database)
        return;
    agentsummary::PluginNames pluginNames = m_services.pluginNames;
    if (!pluginNames) {
        pluginNames = [](const QString& slug) -> std::optional<QString> {
            std::optional<Plugin> plugin = Plugins::plugin(slug);
            return plugin ? std::optional<QString>(plugin->name) : std::nullopt;
        };
    }
    runInBackground(m_services.background,
                    [self = QPointer(this), database, appNames = m_services.appNames, pluginNames = std::move(pluginNames),
                     locale = m_services.locale] {
                        QList<WorkflowRecord> agents;
                        try {
                            agents = database->workflows().workflows();
                        } catch (const std::exception& e) {
                            qCWarning(lcStorage, "The agents could not be read: %s", e.what());
                        }
                        QList<AgentListModel::Entry> entries;
                        for (WorkflowRecord& agent : agents) {
                            AgentListModel::Entry entry;
                            if (agent.id) {
                                try {
                                    entry.runs = database->workflows().workflowRuns(*agent.id, kShownRuns);
                                } catch (const std::exception& e) {
                                    qCWarning(lcStorage, "An agent's runs could not be read: %s", e.what());
                                }
                            }
                            entry.subtitle =
                                agentsummary::triggerSummary(agent, appNames, locale) + agentsummary::deliverySummary(agent, pluginNames);
                            entry.agent = std::move(agent);
                            entries.append(std::move(entry));
                        }
                        // Overlapping loads are not ordered: the last to land wins.
                        runOnMain(self, [self, entries = std::move(entries)]() mutable {
                            self->m_agents->setEntries(std::move(entries));
                            self->showExpandedRuns();
                        });
                    });
}

void WorkflowsCardModel::save(const WorkflowRecord& agent)
{
    std::shared_ptr<Database> database = this->database();
    if (!database)
        return;
    try {
        database->workflows().saveWorkflow(agent);
    } catch (const std::exception& e) {
        qCWarning(lcStorage, "The agent could not be saved: %s", e.what());
    }
    agentsSaved();
}

void WorkflowsCardModel::remove(const WorkflowRecord& agent)
{
    std::shared_ptr<Database> database = this->database();
    if (!database || !agent.id)
        return;
    try {
        database->workflows().deleteWorkflow(*agent.id);
    } catch (const std::exception& e) {
        qCWarning(lcStorage, "The agent could not be deleted: %s", e.what());
    }
    agentsSaved();
}

void WorkflowsCardModel::agentsSaved()
{
    // Its own main-thread task; the reload does not wait for it.
    if (m_services.agentsChanged)
        runOnMain(this, m_services.agentsChanged);
    load();
}

void WorkflowsCardModel::remove(int row)
{
    if (const AgentListModel::Entry* entry = m_agents->at(row))
        remove(WorkflowRecord(entry->agent));
}

void WorkflowsCardModel::newAgent()
{
    m_editor->edit(newAgentRecord(now()));
}

void WorkflowsCardModel::edit(int row)
{
    if (const AgentListModel::Entry* entry = m_agents->at(row))
        m_editor->edit(entry->agent);
}

void WorkflowsCardModel::addTemplate(int index)
{
    const QList<WorkflowRecord>& templates = agentTemplates();
    if (index < 0 || index >= templates.size())
        return;
    WorkflowRecord agent = templates[index];
    agent.createdAt = now();
    agent.lastRunAt.reset();
    save(agent);
}

void WorkflowsCardModel::importAgent()
{
    if (!m_services.pickAgentFile)
        return;
    const std::optional<QString> path = m_services.pickAgentFile();
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(file.readAll());
    if (decoder.hasError())
        return;
    WorkflowRecord agent;
    try {
        agent = agentmarkdown::parse(text, importBase(now()));
    } catch (const agentmarkdown::ParseError& e) {
        showAlert(e.sentence());
        return;
    } catch (const std::exception& e) {
        showAlert(QString::fromUtf8(e.what()));
        return;
    }
    save(agent);
}

void WorkflowsCardModel::exportAgent(int row)
{
    const AgentListModel::Entry* entry = m_agents->at(row);
    if (!entry || !m_services.pickSaveFile)
        return;
    const WorkflowRecord agent = entry->agent;
    const std::optional<QString> path = m_services.pickSaveFile(exportFileName(agent));
    if (!path)
        return;
    QSaveFile file(*path);
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(agentmarkdown::render(agent).toUtf8()) >= 0 && file.commit();
    if (!written)
        qCWarning(lcApp, "The agent file could not be written: %s", qUtf8Printable(file.errorString()));
}

void WorkflowsCardModel::setEnabled(int row, bool enabled)
{
    const AgentListModel::Entry* entry = m_agents->at(row);
    if (!entry)
        return;
    WorkflowRecord agent = entry->agent;
    agent.enabled = enabled;
    save(agent);
}

void WorkflowsCardModel::toggleExpanded(int row)
{
    if (const AgentListModel::Entry* entry = m_agents->at(row))
        m_agents->setExpanded(m_agents->expanded() == entry->agent.id ? std::nullopt : entry->agent.id);
    showExpandedRuns();
}

void WorkflowsCardModel::showExpandedRuns()
{
    const AgentListModel::Entry* expanded = m_agents->entryOf(m_agents->expanded());
    if (expanded)
        m_runs->setRuns(*expanded->agent.id, expanded->runs);
    else
        m_runs->clear();
}

void WorkflowsCardModel::runNow(int row)
{
    const AgentListModel::Entry* entry = m_agents->at(row);
    if (!entry || !m_services.runner || m_agents->runningID())
        return;
    std::shared_ptr<WorkflowRunner> runner = m_services.runner();
    if (!runner)
        return;
    const WorkflowRecord agent = entry->agent;
    m_agents->setRunningID(agent.id);
    runInBackground(m_services.background,
                    [self = QPointer(this), runner = std::move(runner), database = database(), agent, appNames = m_services.appNames,
                     clock = m_services.clock] {
                        // A run the runner refuses (the agent runs already) ends the same way.
                        try {
                            runner->run(agent, runNowEvent(agent, database.get(), appNames), (clock ? *clock : Clock::system()).now());
                        } catch (const std::exception& e) {
                            qCWarning(lcApp, "The agent could not be run: %s", e.what());
                        }
                        runOnMain(self, [self, id = agent.id] {
                            self->m_agents->setRunningID(std::nullopt);
                            self->m_agents->setExpanded(id); // the new run in view
                            self->showExpandedRuns();
                            self->load();
                        });
                    });
}

void WorkflowsCardModel::dismissAlert()
{
    showAlert({});
}

void WorkflowsCardModel::showAlert(const QString& text)
{
    if (m_alertText == text)
        return;
    m_alertText = text;
    emit alertChanged();
}

void WorkflowsCardModel::copyOutput(int runRow)
{
    if (const WorkflowRun* run = m_runs->at(runRow); run && m_services.copyText)
        m_services.copyText(run->output);
}

void WorkflowsCardModel::toggleOpen(int runRow)
{
    m_runs->toggleOpen(runRow);
}

WorkflowRecord WorkflowsCardModel::newAgentRecord(const QDateTime& now)
{
    WorkflowRecord agent;
    agent.schedule = WorkflowRecord::Schedule::daily;
    agent.hour = 8;
    agent.weekday = 2;
    agent.enabled = true;
    agent.createdAt = now;
    agent.trigger = rawValue(AgentTriggerKind::schedule);
    agent.lookbackHours = 0;
    agent.saveToNotes = true;
    agent.notify = true;
    return agent;
}

WorkflowRecord WorkflowsCardModel::importBase(const QDateTime& now)
{
    WorkflowRecord agent = newAgentRecord(now);
    agent.saveToNotes = false;
    return agent;
}

AgentEvent WorkflowsCardModel::runNowEvent(const WorkflowRecord& agent, Database* database, const agentsummary::AppNames& appNames)
{
    switch (triggerKindOf(agent)) {
    case AgentTriggerKind::schedule:
        return AgentEvent::schedule();
    case AgentTriggerKind::meetingEnded: {
        if (!database)
            return AgentEvent::schedule();
        try {
            const QList<MeetingRecord> newest = database->meetings().meetings(1);
            if (!newest.isEmpty() && newest.front().id)
                return AgentEvent::meetingEnded(*newest.front().id);
        } catch (const std::exception& e) {
            qCWarning(lcStorage, "The newest meeting could not be read: %s", e.what());
        }
        return AgentEvent::schedule();
    }
    case AgentTriggerKind::dayStarted:
        return AgentEvent::dayStarted();
    case AgentTriggerKind::watched:
        return AgentEvent::watched(agent.triggerValue.value_or(QString()));
    case AgentTriggerKind::appOpened:
        return AgentEvent::appOpened(agent.triggerValue.value_or(QString()), agentsummary::appNameOf(agent, appNames));
    }
    return AgentEvent::schedule();
}

QString WorkflowsCardModel::exportFileName(const WorkflowRecord& agent)
{
    return markdownvault::cleanFileName(agent.name, QStringLiteral("agent")) + QStringLiteral(".md");
}

} // namespace tavrik
