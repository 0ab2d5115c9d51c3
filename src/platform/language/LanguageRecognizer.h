#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

namespace tavrik {

// A text's single most likely language, as a code of the platform's form
// ("en", "tr", "zh-Hant"), with a probability from 0 to 1.
struct LanguageHypothesis {
    QString code;
    double probability = 0;

    bool operator==(const LanguageHypothesis&) const = default;
};

// Language recognition and the user's preferred languages: what prompts use to
// say which language to write in, and what speech and the meetings window
// compare codes against. Blocking, no state between calls; any thread.
class LanguageRecognizer {
public:
    virtual ~LanguageRecognizer() = default;
    // Nothing for a text without letters to judge (empty, digits, symbols).
    virtual std::optional<LanguageHypothesis> dominantLanguage(QStringView text) = 0;
    // The user's preferred locale identifiers ("tr-TR", "en-GB"), most wanted first;
    // empty when the system names none.
    virtual QStringList preferredLanguages() = 0;
};

// For tests: answers what the test sets, whatever the text.
class LanguageRecognizerFake final : public LanguageRecognizer {
public:
    std::optional<LanguageHypothesis> dominantLanguage(QStringView text) override
    {
        lastText = text.toString();
        return hypothesis;
    }
    QStringList preferredLanguages() override { return preferred; }

    std::optional<LanguageHypothesis> hypothesis;
    QStringList preferred;
    QString lastText;
};

} // namespace tavrik
