#include "skills/CustomToolRoutes.h"

#include "api/APIObjects.h"
#include "database/Database.h"
#include "database/SkillStore.h"

#include <algorithm>

namespace tavrik::CustomToolRoutes {
namespace {

APIResponse list(Database& database)
{
    const QList<CustomToolRecord> tools = database.skills().customTools();
    const QHash<std::int64_t, QString> names = customtools::callableNames(tools);
    nlohmann::json array = nlohmann::json::array();
    for (const CustomToolRecord& tool : tools)
        array.push_back(toolJSON(tool, tool.id ? names.value(*tool.id) : customtools::toolName(tool)));
    return APIResponse::json(std::move(array));
}

APIResponse runOne(const APIRouter::RouteContext& context, const customtools::RunServices& services)
{
    bool ok = false;
    const std::int64_t id = context.components[2].toLongLong(&ok);
    // One read gives the tool and the names it is called by beside the others.
    const QList<CustomToolRecord> tools = ok ? context.database.skills().customTools() : QList<CustomToolRecord>();
    const auto tool = std::find_if(tools.begin(), tools.end(), [id](const CustomToolRecord& each) { return each.id == id; });
    if (tool == tools.end())
        return APIResponse::error(kNoSuchTool, 404);
    const customtools::ToolRun run = customtools::run(*tool, inputOf(context.request.body), context.database, services);
    nlohmann::json memories = nlohmann::json::array();
    for (const SearchHit& hit : run.memories)
        memories.push_back(APIObjects::memoryJSON(hit));
    const QString name = customtools::callableNames(tools).value(id);
    return APIResponse::json(
        nlohmann::json{{"tool", name.toStdString()}, {"output", run.output.toStdString()}, {"memories", std::move(memories)}});
}

} // namespace

APIRouter::Route route(std::function<customtools::RunServices()> services)
{
    return [services = std::move(services)](const APIRouter::RouteContext& context) -> std::optional<APIResponse> {
        const QStringList& path = context.components;
        if (path.size() < 2 || path[1] != u"tools")
            return std::nullopt;
        if (path.size() == 2 && context.request.method == u"GET")
            return list(context.database);
        if (path.size() == 4 && path[3] == u"run" && context.request.method == u"POST")
            return runOne(context, services ? services() : customtools::RunServices{});
        return std::nullopt;
    };
}

nlohmann::json toolJSON(const CustomToolRecord& tool, const QString& callableName)
{
    return {{"id", tool.id.value_or(0)},
            {"name", callableName.toStdString()},
            {"title", tool.name.toStdString()},
            {"description", tool.description.toStdString()},
            {"lookbackHours", tool.lookbackHours}};
}

QString inputOf(const QByteArray& body)
{
    const nlohmann::json parsed = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!parsed.is_object())
        return {};
    const auto input = parsed.find("input");
    return input != parsed.end() && input->is_string() ? QString::fromStdString(input->get<std::string>()) : QString();
}

} // namespace tavrik::CustomToolRoutes
