#pragma once

#include "agents/AgentEvent.h"
#include "database/Records.h"
#include "insights/PromptTexts.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class Clock;
class ConnectorClient;
class Database;
class LocalModel;
class PluginApprovals;
struct SearchHit;
struct TimeReport;

// What one run reads: the material for the model, the window as text, the
// count shown as "Read memories" and the window itself.
struct AgentRunContext {
    QString log;
    QString period;
    QString summary;
    QDateTime from;
    QDateTime to;
};

// The engine behind agents. An event arrives, every agent it fires runs in
// turn: the memory of its window is read, the model writes (or an extractive
// text stands in), the output goes to the notes folder, an outside app, a
// plugin and a notification, and one run is stored with its steps. Agents
// are read from the store on every event, so edits take effect at once.
//
// Blocking: handle and run work on the calling thread (a pool thread, the
// scheduler's queue or an API worker, never the main thread). `running` is
// the only state; one agent has at most one run in progress across callers.
class WorkflowRunner {
public:
    struct Services {
        LocalModel* model = nullptr; // writes the output; none: the extractive text
        const Clock* clock = nullptr; // the system clock when null (facts)
        PromptTexts texts;
        ConnectorClient* connectors = nullptr; // none: outside apps count as not connected
        const PluginApprovals* approvals = nullptr; // none: plugins count as not approved
        // The notes folder, from the copy the app keeps; any thread.
        std::function<std::optional<QString>()> notesFolder;
        // Posts a notification; any thread. Title, body, identifier.
        std::function<void(const QString&, const QString&, const QString&)> notify;
        QLocale locale;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
    };

    WorkflowRunner(std::shared_ptr<Database> database, Services services);
    ~WorkflowRunner();
    WorkflowRunner(const WorkflowRunner&) = delete;
    WorkflowRunner& operator=(const WorkflowRunner&) = delete;

    // Runs every agent `event` fires at `now`, one after another.
    void handle(const AgentEvent& event, const QDateTime& now);
    // Runs one agent whatever its trigger and stores the run; nothing when
    // it has no id or is running already. The returned run has no id.
    std::optional<WorkflowRun> run(const WorkflowRecord& agent, const AgentEvent& event, const QDateTime& now);
    bool isRunning(std::int64_t agentID) const;

    AgentRunContext runContext(const WorkflowRecord& agent, const AgentEvent& event, const QDateTime& now) const;
    QString periodText(const QDateTime& from, const QDateTime& to) const;
    QString watchedEntry(const SearchHit& hit) const;
    QString appEntry(const SearchHit& hit) const;
    // "Time on screen: " and the ten apps with the most time ("Firefox 1 h
    // 05 min, …"); empty when the report has no app.
    static QString timeOnScreen(const TimeReport& report);
    // "<name> · <abbreviated date, short time>".
    QString runTitle(const WorkflowRecord& agent, const QDateTime& now) const;

private:
    std::shared_ptr<Database> m_database;
    Services m_services;
    mutable std::mutex m_mutex;
    QSet<std::int64_t> m_running;
};

} // namespace tavrik
