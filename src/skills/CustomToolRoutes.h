#pragma once

#include "api/APIRouter.h"
#include "skills/CustomTools.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace tavrik {

// "GET /v1/tools": the custom tools, oldest first, under the names MCP
// clients call them by. "POST /v1/tools/<id>/run": runs one with the body's
// "input" and answers its output and the memories it read. The MCP server is
// their client.
namespace CustomToolRoutes {

inline const QString kNoSuchTool = QStringLiteral("No such tool.");

// `services` is asked per run, on the server's thread.
APIRouter::Route route(std::function<customtools::RunServices()> services);

nlohmann::json toolJSON(const CustomToolRecord& tool, const QString& callableName);
// The body's "input" when it is a text; empty for no body, other JSON or another type.
QString inputOf(const QByteArray& body);

} // namespace CustomToolRoutes
} // namespace tavrik
