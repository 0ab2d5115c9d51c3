#pragma once

#include "database/Records.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace tavrik {

class Database;

// The user's agents (stored as workflows) and the log of their runs. A stored
// run is published as an `agent` event after the commit, when someone listens.
// Caller's thread; DatabaseError passes through.
class WorkflowStore {
public:
    explicit WorkflowStore(Database& database)
        : m_database(database)
    {
    }
    WorkflowStore(const WorkflowStore&) = delete;
    WorkflowStore& operator=(const WorkflowStore&) = delete;

    QList<WorkflowRecord> workflows(); // oldest first
    std::optional<WorkflowRecord> workflow(std::int64_t id);
    WorkflowRecord saveWorkflow(WorkflowRecord record);
    void deleteWorkflow(std::int64_t id);
    // Keeps the agent's 30 runs with the latest ranAt.
    void recordWorkflowRun(WorkflowRun run);
    QList<WorkflowRun> workflowRuns(std::int64_t workflowID, std::int64_t limit); // newest first
    // Each run with its agent's name ("" when the agent is gone).
    QList<std::pair<WorkflowRun, QString>> recentWorkflowRuns(std::int64_t limit);
    // The last stored run of each agent, newest ranAt first.
    QList<WorkflowRun> latestWorkflowRuns();

private:
    Database& m_database;
};

} // namespace tavrik
