#pragma once

#include "api/APIRouter.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace tavrik {

class WorkflowRunner;
struct WorkflowRecord;
struct WorkflowRun;

// "POST /v1/workflows/<id>/run": runs one agent now, as the hour passing
// would, and answers the run once it is stored and delivered. The request
// holds its worker for the whole run (the model, the outside app, the
// plugin); tavrik-mcp's run_workflow is its client.
namespace WorkflowRoutes {

inline const QString kNoSuchWorkflow = QStringLiteral("No such workflow.");
inline const QString kNotReady = QStringLiteral("Workflows are not ready.");
inline const QString kAlreadyRunning = QStringLiteral("This workflow is already running.");

// `runner` is asked per request on the server's thread; nothing while the
// runner does not exist. The run holds its own reference, so storage closing
// meanwhile does not pull the runner away.
APIRouter::Route route(std::function<std::shared_ptr<WorkflowRunner>()> runner);

// {"id", "name", "ranAt", "output", "period": {"from", "to"}}.
nlohmann::json runJSON(const WorkflowRecord& workflow, const WorkflowRun& run);

} // namespace WorkflowRoutes
} // namespace tavrik
