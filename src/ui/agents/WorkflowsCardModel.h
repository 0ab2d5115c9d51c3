#pragma once

#include "agents/AgentEvent.h"
#include "agents/AgentSummaries.h"
#include "database/Records.h"
#include "models/AnswerModelStatus.h"
#include "ui/agents/AgentEditorModel.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class AgentListModel;
class Clock;
class Database;
class RunListModel;
class WorkflowRunner;

// The agents card: every agent with its switch, its one-line description and
// its last run; Run now, the newest runs of one agent, the editor sheet for a
// new or a stored agent, the templates, import and export of agent files,
// and deletion (no confirmation). The card owns no agent data: it reads
// agents and runs from the store when shown and after each of its own
// changes, and the last read to land wins.
//
// Main thread. Reads and manual runs go through `background` and land back
// through runOnMain; saves and deletes are single writes on the main thread.
// Without a store, loading, saving and deleting quietly do nothing.
class WorkflowsCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window that shows the card")
    Q_MOC_INCLUDE("ui/agents/AgentListModel.h")
    Q_MOC_INCLUDE("ui/agents/RunListModel.h")
    Q_PROPERTY(AgentListModel* agents READ agents CONSTANT)
    Q_PROPERTY(RunListModel* runs READ runs CONSTANT)
    Q_PROPERTY(AgentEditorModel* editor READ editor CONSTANT)
    Q_PROPERTY(bool hasAgents READ hasAgents NOTIFY hasAgentsChanged)
    Q_PROPERTY(QStringList templateTitles READ templateTitles CONSTANT)
    Q_PROPERTY(bool canRun READ canRun CONSTANT)
    Q_PROPERTY(bool canImport READ canImport CONSTANT)
    Q_PROPERTY(bool canExport READ canExport CONSTANT)
    Q_PROPERTY(bool canCopy READ canCopy CONSTANT)
    Q_PROPERTY(QString alertTitle READ alertTitle CONSTANT)
    Q_PROPERTY(QString alertText READ alertText NOTIFY alertChanged)
    Q_PROPERTY(QString intro READ intro NOTIFY answerModelChanged)
    Q_PROPERTY(QString modelNotReadyLine READ modelNotReadyLine NOTIFY answerModelChanged)
    Q_PROPERTY(bool canOpenModelSettings READ canOpenModelSettings NOTIFY answerModelChanged)
public:
    static inline const QString kNotAnAgent = QStringLiteral("This file is not an agent");

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // null while storage is not open
        // The runner of the moment, or nothing while there is none (Run now
        // then does nothing); the run holds it until done. Unset: no Run now
        // buttons.
        std::function<std::shared_ptr<WorkflowRunner>()> runner;
        // After a save or a delete: the app reads the agents' watched words
        // and app triggers again. Main thread.
        std::function<void()> agentsChanged;
        // An agent file the user picks (.md or plain text); unset: no import.
        std::function<std::optional<QString>()> pickAgentFile;
        // Where the user saves an agent file; unset: no export.
        std::function<std::optional<QString>(const QString& suggestedName)> pickSaveFile;
        // Tavrik's own clipboard copy, so it is never captured again; unset: no Copy.
        std::function<void(const QString& text)> copyText;
        agentsummary::AppNames appNames; // called off the main thread
        // Off the main thread too; the installed plugins (Plugins::plugin) when unset.
        agentsummary::PluginNames pluginNames;
        std::function<void(std::function<void()>)> background; // the shared pool when empty
        Clock* clock = nullptr; // the system clock when null
        QLocale locale;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        AgentEditorModel::Services editor;
        // Which model writes for the agents, as every screen naming it reads
        // it; none: the intro names no model.
        AnswerModelStatus* answerModel = nullptr;
    };

    explicit WorkflowsCardModel(Services services, QObject* parent = nullptr);
    ~WorkflowsCardModel() override;

    AgentListModel* agents() const { return m_agents; }
    RunListModel* runs() const { return m_runs; }
    AgentEditorModel* editor() const { return m_editor; }
    bool hasAgents() const;
    // "<name> · <trigger text>" of each built-in template, in menu order.
    QStringList templateTitles() const;
    bool canRun() const { return bool(m_services.runner); }
    bool canImport() const { return bool(m_services.pickAgentFile); }
    bool canExport() const { return bool(m_services.pickSaveFile); }
    bool canCopy() const { return bool(m_services.copyText); }
    QString alertTitle() const { return kNotAnAgent; }
    // The parser's sentence while the import alert is up, else empty.
    QString alertText() const { return m_alertText; }
    // What agents are, naming the model that writes for them as it stands.
    QString intro() const;
    // "Tavrik model, not downloaded yet · Settings → Models" while no model
    // can write; empty once one can.
    QString modelNotReadyLine() const;
    bool canOpenModelSettings() const;
    Q_INVOKABLE void openModelSettings();

    // Reads agents and their 5 newest runs off the main thread; a failed
    // read gives no agents, or no runs for that agent.
    Q_INVOKABLE void load();
    Q_INVOKABLE void newAgent();
    Q_INVOKABLE void edit(int row);
    Q_INVOKABLE void addTemplate(int index);
    Q_INVOKABLE void importAgent();
    Q_INVOKABLE void exportAgent(int row);
    Q_INVOKABLE void setEnabled(int row, bool enabled);
    Q_INVOKABLE void toggleExpanded(int row);
    Q_INVOKABLE void runNow(int row);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void dismissAlert();
    // Run view actions, by the row of `runs`.
    Q_INVOKABLE void copyOutput(int runRow);
    Q_INVOKABLE void toggleOpen(int runRow);

    // Stores one agent (inserted when it has no id), tells the app, reloads.
    void save(const WorkflowRecord& agent);
    void remove(const WorkflowRecord& agent);

    // The record "New agent" opens: enabled, daily at 08:00, saving to notes
    // and notifying.
    static WorkflowRecord newAgentRecord(const QDateTime& now);
    // What an imported file leaves unset: the new agent, not saving to notes.
    static WorkflowRecord importBase(const QDateTime& now);
    // The event a manual run uses: a meeting agent gets the newest meeting
    // (the schedule event without one), an app agent its app id and name.
    static AgentEvent runNowEvent(const WorkflowRecord& agent, Database* database, const agentsummary::AppNames& appNames);
    // "<file-name-safe name>.md", "agent.md" when nothing of the name is left.
    static QString exportFileName(const WorkflowRecord& agent);

signals:
    void hasAgentsChanged();
    void alertChanged();
    void answerModelChanged();

private:
    void showAlert(const QString& text);
    // The runs model follows the expanded agent's loaded runs.
    void showExpandedRuns();
    void agentsSaved();
    QDateTime now() const;
    std::shared_ptr<Database> database() const;

    Services m_services;
    QPointer<AnswerModelStatus> m_answerModel;
    AgentListModel* m_agents;
    RunListModel* m_runs;
    AgentEditorModel* m_editor;
    QString m_alertText;
};

} // namespace tavrik
