#include "agents/WorkflowRoutes.h"

#include "agents/AgentEvent.h"
#include "agents/WorkflowRunner.h"
#include "api/APIObjects.h"
#include "database/Database.h"
#include "database/WorkflowStore.h"

namespace tavrik::WorkflowRoutes {

APIRouter::Route route(std::function<std::shared_ptr<WorkflowRunner>()> runner)
{
    return [runner = std::move(runner)](const APIRouter::RouteContext& context) -> std::optional<APIResponse> {
        const QStringList& path = context.components;
        if (context.request.method != u"POST" || path.size() != 4 || path[1] != u"workflows" || path[3] != u"run")
            return std::nullopt;
        bool ok = false;
        const std::int64_t id = path[2].toLongLong(&ok);
        const std::optional<WorkflowRecord> workflow = ok ? context.database.workflows().workflow(id) : std::nullopt;
        if (!workflow)
            return APIResponse::error(kNoSuchWorkflow, 404);
        const std::shared_ptr<WorkflowRunner> workflows = runner ? runner() : nullptr;
        if (!workflows)
            return APIResponse::error(kNotReady, 500);
        const std::optional<WorkflowRun> run = workflows->run(*workflow, AgentEvent::schedule(), context.router.clock().now());
        if (!run)
            return APIResponse::error(kAlreadyRunning, 409);
        return APIResponse::json(runJSON(*workflow, *run));
    };
}

nlohmann::json runJSON(const WorkflowRecord& workflow, const WorkflowRun& run)
{
    return {{"id", workflow.id.value_or(0)},
            {"name", workflow.name.toStdString()},
            {"ranAt", APIObjects::dateText(run.ranAt)},
            {"output", run.output.toStdString()},
            {"period", {{"from", APIObjects::dateText(run.periodStart)}, {"to", APIObjects::dateText(run.periodEnd)}}}};
}

} // namespace tavrik::WorkflowRoutes
