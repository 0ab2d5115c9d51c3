#include "skills/SkillRoutes.h"

#include "api/APIObjects.h"
#include "database/Database.h"
#include "database/SkillStore.h"
#include "skills/Skills.h"

#include <algorithm>

namespace tavrik::SkillRoutes {

APIRouter::Route route()
{
    return [](const APIRouter::RouteContext& context) -> std::optional<APIResponse> {
        const QStringList& path = context.components;
        if (context.request.method != u"GET" || path.size() < 2 || path.size() > 3 || path[1] != u"skills")
            return std::nullopt;
        // Each skill is named by the slug an export gives it, unique among them.
        const QList<SkillRecord> all = context.database.skills().skills();
        const QList<QString> slugs = skills::exportSlugs(all);
        if (path.size() == 2) {
            nlohmann::json array = nlohmann::json::array();
            for (qsizetype i = 0; i < all.size(); ++i)
                array.push_back(skillJSON(all[i], slugs[i]));
            return APIResponse::json(std::move(array));
        }
        bool ok = false;
        const std::int64_t id = path[2].toLongLong(&ok);
        const auto skill = std::find_if(all.begin(), all.end(), [ok, id](const SkillRecord& each) { return ok && each.id == id; });
        if (skill == all.end())
            return APIResponse::error(kNoSuchSkill, 404);
        const QString& slug = slugs[skill - all.begin()];
        nlohmann::json object = skillJSON(*skill, slug);
        object["markdown"] = skills::markdown(*skill, slug).toStdString();
        return APIResponse::json(std::move(object));
    };
}

nlohmann::json skillJSON(const SkillRecord& skill, const QString& slug)
{
    return {{"id", skill.id.value_or(0)},
            {"name", skill.name.toStdString()},
            {"slug", slug.toStdString()},
            {"description", skill.description.toStdString()},
            {"body", skill.body.toStdString()},
            {"apps", skill.apps.toStdString()},
            {"from", APIObjects::dateText(skill.sourceStart)},
            {"to", APIObjects::dateText(skill.sourceEnd)},
            {"updatedAt", APIObjects::dateText(skill.updatedAt)}};
}

} // namespace tavrik::SkillRoutes
