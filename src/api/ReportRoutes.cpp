#include "api/ReportRoutes.h"

#include "api/APIObjects.h"
#include "database/Database.h"
#include "database/ErrorStore.h"
#include "insights/ErrorMemory.h"
#include "insights/ProjectContext.h"

#include <QSet>

namespace tavrik::ReportRoutes {

namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

bool isGet(const APIRouter::RouteContext& context, std::initializer_list<const char16_t*> path)
{
    if (context.request.method != u"GET" || context.components.size() != qsizetype(path.size()) + 1)
        return false;
    qsizetype i = 1;
    for (const char16_t* piece : path) {
        if (context.components[i++] != QStringView(piece))
            return false;
    }
    return true;
}

} // namespace

int projectDays(const QMap<QString, QString>& query)
{
    bool ok = false;
    const int days = query.value(QStringLiteral("days")).toInt(&ok, 10);
    return ok ? days : kDefaultProjectDays;
}

QList<SeenErrorRecord> similarErrors(const QString& query, int limit, Database& database)
{
    QStringList candidates = ErrorMemory::errorLines(query);
    candidates.append(query);
    QList<SeenErrorRecord> found;
    QSet<std::int64_t> ids;
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        const std::optional<SeenErrorRecord> error = database.errors().seenError(ErrorMemory::signature(candidate));
        if (!error)
            continue;
        const std::int64_t id = error->id.value_or(0);
        if (ids.contains(id))
            continue;
        ids.insert(id);
        found.append(*error);
    }
    if (found.isEmpty()) {
        const QStringList words = query.split(u' ', Qt::SkipEmptyParts).mid(0, kErrorQueryWords);
        found = database.errors().seenErrors(words.join(u' '), limit);
    }
    return found.mid(0, kMostErrors);
}

nlohmann::json fixStepJSON(const FixStep& step)
{
    return {{"at", APIObjects::dateText(step.at)},
            {"app", text(step.appName)},
            {"title", text(step.title)},
            {"url", APIObjects::optionalText(step.url)},
            {"memoryID", step.captureID}};
}

nlohmann::json errorJSON(const SeenErrorRecord& error, Database& database)
{
    nlohmann::json object = {{"message", text(error.message)},
                             {"app", text(error.appName)},
                             {"count", error.count},
                             {"open", error.isOpen},
                             {"firstSeen", APIObjects::dateText(error.firstSeenAt)},
                             {"lastSeen", APIObjects::dateText(error.lastSeenAt)}};
    if (error.fixedAt) {
        object["fixed"] = APIObjects::dateText(*error.fixedAt);
        nlohmann::json steps = nlohmann::json::array();
        for (const FixStep& step : database.errors().fixSteps(error))
            steps.push_back(fixStepJSON(step));
        object["stepsBeforeFix"] = steps;
    }
    return object;
}

nlohmann::json projectJSON(const ProjectContext& context)
{
    nlohmann::json days = nlohmann::json::array();
    for (const ProjectContext::Day& day : context.days)
        days.push_back({{"day", text(day.day)}, {"minutes", day.minutes}});
    nlohmann::json windows = nlohmann::json::array();
    for (const ProjectContext::Item& item : context.windows)
        windows.push_back({{"title", text(item.title)}, {"app", text(item.detail)}, {"minutes", item.minutes}});
    nlohmann::json pages = nlohmann::json::array();
    for (const ProjectContext::Item& item : context.pages)
        pages.push_back({{"title", text(item.title)}, {"site", text(item.detail)}, {"minutes", item.minutes}});
    nlohmann::json meetings = nlohmann::json::array();
    for (const QString& meeting : context.meetings)
        meetings.push_back(text(meeting));
    nlohmann::json openErrors = nlohmann::json::array();
    for (const QString& error : context.openErrors)
        openErrors.push_back(text(error));
    return {{"project", text(context.name)}, {"minutes", context.minutes}, {"summary", text(context.text())},
            {"days", days},                  {"windows", windows},            {"pages", pages},
            {"meetings", meetings},          {"openErrors", openErrors}};
}

APIRouter::Route projectContextRoute()
{
    return [](const APIRouter::RouteContext& context) -> std::optional<APIResponse> {
        if (!isGet(context, {u"context", u"project"}))
            return std::nullopt;
        const QString path = context.request.query.value(QStringLiteral("path"));
        if (path.isEmpty())
            return APIResponse::error(kPathRequired, 400);
        const ProjectContext project =
            ProjectContext::build(path, projectDays(context.request.query), context.router.clock().now(), context.database);
        return APIResponse::json(projectJSON(project));
    };
}

APIRouter::Route errorsRoute()
{
    return [](const APIRouter::RouteContext& context) -> std::optional<APIResponse> {
        if (!isGet(context, {u"errors"}))
            return std::nullopt;
        const int limit = APIRouter::limit(context.request.query, kDefaultErrorLimit, kLargestErrorLimit);
        nlohmann::json errors = nlohmann::json::array();
        for (const SeenErrorRecord& error : similarErrors(context.request.query.value(QStringLiteral("q")), limit, context.database))
            errors.push_back(errorJSON(error, context.database));
        return APIResponse::json(errors);
    };
}

} // namespace tavrik::ReportRoutes
