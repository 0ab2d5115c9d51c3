// The user's agents (stored as workflows) and the log of their runs.
//
// A stored run is announced as an `agent` event only after its transaction
// has committed: a run that rolls back (its trim or stamp failed) is never
// announced, and a slow subscriber never holds the writer while others wait
// to write.

#include "database/WorkflowStore.h"

#include "common/DateForm.h"
#include "common/EventBus.h"
#include "common/Text.h"
#include "database/Database.h"

namespace tavrik {

namespace {

constexpr qsizetype kEventOutputCharacters = 4000;

QList<WorkflowRun> readRuns(Statement& statement)
{
    QList<WorkflowRun> runs;
    while (statement.step())
        runs.append(readRecord<WorkflowRun>(statement));
    return runs;
}

} // namespace

QList<WorkflowRecord> WorkflowStore::workflows()
{
    return m_database.read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM workflow ORDER BY createdAt");
        QList<WorkflowRecord> records;
        while (statement.step())
            records.append(readRecord<WorkflowRecord>(statement));
        return records;
    });
}

std::optional<WorkflowRecord> WorkflowStore::workflow(std::int64_t id)
{
    return m_database.read([&](Connection& reader) -> std::optional<WorkflowRecord> {
        Statement statement = reader.prepare("SELECT * FROM workflow WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<WorkflowRecord>(statement);
    });
}

WorkflowRecord WorkflowStore::saveWorkflow(WorkflowRecord record)
{
    m_database.write([&](Connection& writer) { saveById(writer, record); });
    return record;
}

void WorkflowStore::deleteWorkflow(std::int64_t id)
{
    m_database.write([&](Connection& writer) { writer.execute("DELETE FROM workflow WHERE id = ?", id); });
}

void WorkflowStore::recordWorkflowRun(WorkflowRun run)
{
    run.id.reset();
    m_database.write([&](Connection& writer) {
        insertRecord(writer, run);
        writer.execute("UPDATE workflow SET lastRunAt = ? WHERE id = ?", run.ranAt, run.workflowID);
        // Only this agent's 30 runs with the latest ranAt remain.
        writer.execute("DELETE FROM workflowRun WHERE workflowID = ? AND id NOT IN\n"
                       "(SELECT id FROM workflowRun WHERE workflowID = ? ORDER BY ranAt DESC LIMIT 30)",
                       run.workflowID, run.workflowID);
    });

    EventBus& bus = EventBus::shared();
    if (!bus.hasSubscribers(EventBus::Kind::agent))
        return;
    bus.publish(EventBus::Kind::agent,
                {{"runID", *run.id},
                 {"agentID", run.workflowID},
                 {"at", DateForm::toApiText(run.ranAt).toStdString()},
                 {"trigger", run.trigger.toStdString()},
                 {"status", run.status.toStdString()},
                 {"output", graphemePrefix(run.output, kEventOutputCharacters).toStdString()}});
}

QList<WorkflowRun> WorkflowStore::workflowRuns(std::int64_t workflowID, std::int64_t limit)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM workflowRun WHERE workflowID = ? ORDER BY ranAt DESC LIMIT ?");
        statement.bindAll(workflowID, std::max<std::int64_t>(limit, 0));
        return readRuns(statement);
    });
}

QList<std::pair<WorkflowRun, QString>> WorkflowStore::recentWorkflowRuns(std::int64_t limit)
{
    return m_database.read([&](Connection& reader) {
        Statement statement =
            reader.prepare("SELECT workflowRun.*, COALESCE(workflow.name, '') AS agentName FROM workflowRun\n"
                           "LEFT JOIN workflow ON workflow.id = workflowRun.workflowID ORDER BY workflowRun.ranAt DESC LIMIT ?");
        statement.bindAll(std::max<std::int64_t>(limit, 0));
        QList<std::pair<WorkflowRun, QString>> runs;
        while (statement.step()) {
            runs.append({readRecord<WorkflowRun>(statement), statement.get<std::optional<QString>>("agentName").value_or(QString())});
        }
        return runs;
    });
}

QList<WorkflowRun> WorkflowStore::latestWorkflowRuns()
{
    return m_database.read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM workflowRun WHERE id IN (SELECT MAX(id) FROM workflowRun "
                                             "GROUP BY workflowID) ORDER BY ranAt DESC");
        return readRuns(statement);
    });
}

} // namespace tavrik
