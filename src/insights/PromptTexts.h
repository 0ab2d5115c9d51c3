#pragma once

#include <QString>

#include <functional>

namespace tavrik {

// What every written text's prompt takes from the user: the language to
// write in and their rules.
struct PromptTexts {
    // The English name of a text's language; the user's preferred language
    // for an empty text.
    std::function<QString(const QString& text)> languageName;
    // The block of the user's rules that ends a system prompt (may be empty).
    std::function<QString()> rulesSuffix;

    QString languageOf(const QString& text) const { return languageName ? languageName(text) : QStringLiteral("English"); }
    QString rules() const { return rulesSuffix ? rulesSuffix() : QString(); }

    // The desktop's language recognition and the user's stored rules.
    static PromptTexts system();
};

} // namespace tavrik
