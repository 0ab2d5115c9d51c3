#pragma once

#include "skills/CustomTools.h"
#include "skills/SkillBuilder.h"

#include <functional>
#include <memory>

namespace tavrik {

struct AppEnvironment;
class Clock;
class CustomToolsCardModel;
class Database;
class LanguageRecognizer;
class LocalModel;

// What a custom tool's run needs: the chosen model, the language of the
// caller's input, the clock. The local API and the card both run tools
// through it, so a tool answers alike from either.
customtools::RunServices customToolRunServices(LocalModel* model, const std::shared_ptr<LanguageRecognizer>& recognizer, Clock* clock);

// What a skill build needs from the environment (which outlives every build):
// the chosen model, the user's language, the clock. Rewind and the skills
// card build alike.
SkillBuilder::Services skillBuilderServices(const AppEnvironment& environment);

// A custom tools card over the store the provider gives (nothing while it is
// not open); the caller owns it.
CustomToolsCardModel* makeCustomToolsCardModel(LocalModel* model, std::shared_ptr<LanguageRecognizer> recognizer, Clock* clock,
                                               std::function<std::shared_ptr<Database>()> database);

} // namespace tavrik
