#pragma once

#include "platform/language/LanguageRecognizer.h"

namespace tavrik {

// Compact Language Detector 2 over the text's UTF-8, and the preferred
// languages of the session's locale settings (LANGUAGE, then LC_ALL,
// LC_MESSAGES and LANG, as Qt reads them).
//
// cld2 gives the share of the text in each language and whether its choice
// stands clearly above the next, not a probability: the share of the top
// language is taken as its probability, and 0 when cld2 does not call its
// choice reliable, so a short or mixed text stays below every threshold the
// callers use and their fallbacks run.
class LanguageRecognizerCld2 final : public LanguageRecognizer {
public:
    std::optional<LanguageHypothesis> dominantLanguage(QStringView text) override;
    QStringList preferredLanguages() override;
};

} // namespace tavrik
