#pragma once

#include "models/LocalModel.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace tavrik {

class LanguageRecognizer;

// Records with fixed fields asked of whichever back end the user chose:
// the reply's first JSON object, decoded into the caller's type. Blocking
// while the model works (off the main thread); nothing on any failure.
namespace Summarizer {

// The object text the chosen back end gave for a prompt and a one-line JSON
// example of the wanted shape; nothing when no back end answered.
std::optional<QString> respondJSONText(LocalModel& model, const QString& system, const QString& user, const QString& example);

// Decodes the reply with `decode`, which gives nothing for a missing
// required key or a value of the wrong kind.
template <typename Reply>
std::optional<Reply> respondJSON(LocalModel& model, const QString& system, const QString& user, const QString& example,
                                 const std::function<std::optional<Reply>(const nlohmann::json&)>& decode)
{
    const std::optional<QString> text = respondJSONText(model, system, user, example);
    if (!text)
        return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    const nlohmann::json parsed = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return decode(parsed);
}

// A meeting's summary as the model writes it.
struct SummaryJSON {
    QString title;
    QString summary;
    std::optional<QStringList> decisions;
    std::optional<QStringList> actionItems;
    std::optional<QStringList> requests;

    bool operator==(const SummaryJSON&) const = default;
    static std::optional<SummaryJSON> decode(const nlohmann::json& object);
};

// Field readers for decoders: a required value of the right kind, or an
// optional one that may be missing or null. `ok` turns false on a mismatch.
QString requiredString(const nlohmann::json& object, const char* key, bool& ok);
std::optional<QString> optionalString(const nlohmann::json& object, const char* key, bool& ok);
std::optional<QStringList> optionalStringList(const nlohmann::json& object, const char* key, bool& ok);

// The English name of the language `text` is written in ("Turkish"), for
// prompts that say which language to write in. A text too short or too mixed
// to tell (a hypothesis of probability 0.7 or less) gives the user's first
// preferred language, "English" when there is none. Any thread.
QString languageName(LanguageRecognizer& recognizer, QStringView text);

// One numbered memory the answer may cite as [number].
struct Memory {
    int number = 0;
    QString label; // a short source description
    QString text;
};

// The answer to a question from the numbered memories, the user's profile
// notes and the computed facts, with citations such as [3]; nothing when no
// model can answer. The prompts, for callers and tests:
QString answerSystemPrompt(const QString& languageName, const QStringList& profileNotes, const QString& rulesSuffix);
QString answerUserPrompt(const QString& question, const QList<Memory>& memories, const std::optional<QString>& facts);
std::optional<QString> answer(LocalModel& model, LanguageRecognizer& recognizer, const QString& question, const QList<Memory>& memories,
                              const QStringList& profileNotes, const std::optional<QString>& facts);

} // namespace Summarizer

} // namespace tavrik
