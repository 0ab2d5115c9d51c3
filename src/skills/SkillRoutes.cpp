#include "skills/SkillRoutes.h"

#include "api/APIObjects.h"
#include "database/Database.h"
#include "database/SkillStore.h"
#include "skills/Skills.h"

namespace tavrik::SkillRoutes {

APIRouter::Route route()
{
    return [](const APIRouter::RouteContext& context) -> std::optional<APIResponse> {
        const QStringList& path = context.components;
        if (context.request.method != u"GET" || path.size() < 2 || path.size() > 3 || path[1] != u"skills")
            return std::nullopt;
        if (path.size() == 2) {
            nlohmann::json array = nlohmann::json::array();
            for (const SkillRecord& skill : context.database.skills().skills())
                array.push_back(skillJSON(skill));
            return APIResponse::json(std::move(array));
        }
        bool ok = false;
        const std::int64_t id = path[2].toLongLong(&ok);
        const std::optional<SkillRecord> skill = ok ? context.database.skills().skill(id) : std::nullopt;
        if (!skill)
            return APIResponse::error(kNoSuchSkill, 404);
        nlohmann::json object = skillJSON(*skill);
        object["markdown"] = skills::markdown(*skill).toStdString();
        return APIResponse::json(std::move(object));
    };
}

nlohmann::json skillJSON(const SkillRecord& skill)
{
    return {{"id", skill.id.value_or(0)},
            {"name", skill.name.toStdString()},
            {"slug", skills::slug(skill).toStdString()},
            {"description", skill.description.toStdString()},
            {"body", skill.body.toStdString()},
            {"apps", skill.apps.toStdString()},
            {"from", APIObjects::dateText(skill.sourceStart)},
            {"to", APIObjects::dateText(skill.sourceEnd)},
            {"updatedAt", APIObjects::dateText(skill.updatedAt)}};
}

} // namespace tavrik::SkillRoutes
