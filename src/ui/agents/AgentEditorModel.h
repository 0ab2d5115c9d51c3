#pragma once

#include "agents/AgentSummaries.h"
#include "database/Records.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

class PluginApprovals;

// The editor sheet over its own copy of one agent, as a form or as its
// agent file. Save hands `done` the record read back from the agent's own
// file text; Cancel hands it nothing. The sheet is shown while `open`.
// Main thread.
class AgentEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the agents card")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString title READ title NOTIFY agentChanged)
public:
    struct Services {
        agentsummary::AppNames appNames; // none: apps are named by their ids
        // The installed-app picker; the chosen desktop-file id, or nothing.
        std::function<std::optional<QString>()> chooseApp; // unset: no app button
        const PluginApprovals* approvals = nullptr;
        QLocale locale;
    };
    using Done = std::function<void(std::optional<WorkflowRecord>)>;

    AgentEditorModel(Services services, Done done, QObject* parent = nullptr);

    void edit(const WorkflowRecord& agent);
    bool isOpen() const { return m_agent.has_value(); }
    const std::optional<WorkflowRecord>& agent() const { return m_agent; }
    // "New agent" for a record never stored, else "Edit agent".
    QString title() const;

    Q_INVOKABLE void save();
    // Cancel, and the sheet dismissed by Escape.
    Q_INVOKABLE void cancel();

signals:
    void openChanged();
    void agentChanged();

private:
    void finish(std::optional<WorkflowRecord> outcome);

    Services m_services;
    Done m_done;
    std::optional<WorkflowRecord> m_agent;
};

} // namespace tavrik
