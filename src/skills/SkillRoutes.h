#pragma once

#include "api/APIRouter.h"
#include "database/SkillRecord.h"

#include <nlohmann/json.hpp>

namespace tavrik {

// "GET /v1/skills": the user's skills, latest update first. "GET
// /v1/skills/<id>": one, with its Markdown. AI tools read them through
// tavrik-mcp's list_skills and get_skill.
namespace SkillRoutes {

inline const QString kNoSuchSkill = QStringLiteral("No such skill.");

APIRouter::Route route();

// `slug`: the one an export of all the skills gives it.
nlohmann::json skillJSON(const SkillRecord& skill, const QString& slug);

} // namespace SkillRoutes
} // namespace tavrik
