#include "insights/PromptTexts.h"

#include "models/Summarizer.h"
#include "models/UserRules.h"
#include "platform/language/LanguageRecognizerCld2.h"

#include <memory>

namespace tavrik {

PromptTexts PromptTexts::system()
{
    auto recognizer = std::make_shared<LanguageRecognizerCld2>();
    return {[recognizer](const QString& text) { return Summarizer::languageName(*recognizer, text); },
            [] { return userRulesPromptSuffix(); }};
}

} // namespace tavrik
