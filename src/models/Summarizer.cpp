#include "models/Summarizer.h"

#include "models/CloudModels.h"
#include "models/UserRules.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/ondevice/OnDeviceModel.h"

#include <QLocale>
#include <QRegularExpression>

namespace tavrik::Summarizer {

namespace {

const QString kObjectOnly = QStringLiteral(" Reply with the JSON object only.");

// Above this a hypothesis outweighs the user's preferred language.
constexpr double kLanguageConfidence = 0.7;

// "tr-TR" -> "tr", "zh_Hant" -> "zh"; "en" for an identifier without one.
QString bareLanguageCode(const QString& identifier)
{
    static const QRegularExpression separator(QStringLiteral("[-_@.]"));
    const QString code = identifier.section(separator, 0, 0).toLower();
    return code.isEmpty() ? QStringLiteral("en") : code;
}

} // namespace

std::optional<QString> respondJSONText(LocalModel& model, const QString& system, const QString& user, const QString& example)
{
    const LocalModel::Choice choice = model.choice();
    const LocalModel::Backends backends = model.backends();
    const QString jsonSystem = system + QStringLiteral("\nRespond with a single JSON object shaped exactly like: ") + example;

    std::optional<QString> reply;
    try {
        switch (choice.backend) {
        case ModelBackend::apple:
            if (backends.onDevice && backends.onDevice->isAvailable())
                reply = backends.onDevice->respond(jsonSystem + kObjectOnly, user);
            break;
        case ModelBackend::builtIn:
            reply = model.generateBuiltIn(jsonSystem, user, true);
            break;
        case ModelBackend::anthropic:
            if (backends.cloudComplete)
                reply = backends.cloudComplete(ModelBackend::anthropic, choice.anthropicModel, jsonSystem + kObjectOnly, user, true);
            break;
        case ModelBackend::openai:
            if (backends.cloudComplete)
                reply = backends.cloudComplete(ModelBackend::openai, choice.openaiModel, jsonSystem, user, true);
            break;
        case ModelBackend::ollama:
            if (backends.ollamaChat) {
                reply = backends.ollamaChat(choice.ollamaModel, jsonSystem, user, true);
                // Reachable even when the object does not decode.
                model.setOllamaReachable(true);
            }
            break;
        }
    } catch (...) {
        return std::nullopt;
    }
    if (!reply)
        return std::nullopt;
    return firstJSONObject(*reply);
}

QString requiredString(const nlohmann::json& object, const char* key, bool& ok)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        ok = false;
        return {};
    }
    return QString::fromStdString(found->get<std::string>());
}

std::optional<QString> optionalString(const nlohmann::json& object, const char* key, bool& ok)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

std::optional<QStringList> optionalStringList(const nlohmann::json& object, const char* key, bool& ok)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_array()) {
        ok = false;
        return std::nullopt;
    }
    QStringList items;
    for (const nlohmann::json& item : *found) {
        if (!item.is_string()) {
            ok = false;
            return std::nullopt;
        }
        items.append(QString::fromStdString(item.get<std::string>()));
    }
    return items;
}

std::optional<SummaryJSON> SummaryJSON::decode(const nlohmann::json& object)
{
    bool ok = true;
    SummaryJSON summary;
    summary.title = requiredString(object, "title", ok);
    summary.summary = requiredString(object, "summary", ok);
    summary.decisions = optionalStringList(object, "decisions", ok);
    summary.actionItems = optionalStringList(object, "actionItems", ok);
    summary.requests = optionalStringList(object, "requests", ok);
    if (!ok)
        return std::nullopt;
    return summary;
}

QString languageName(LanguageRecognizer& recognizer, QStringView text)
{
    const QStringList preferred = recognizer.preferredLanguages();
    QString identifier = preferred.isEmpty() ? QStringLiteral("en") : preferred.first();
    if (const std::optional<LanguageHypothesis> hypothesis = recognizer.dominantLanguage(text);
        hypothesis && hypothesis->probability > kLanguageConfidence)
        identifier = hypothesis->code;
    const QLocale::Language language = QLocale::codeToLanguage(bareLanguageCode(identifier));
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return QStringLiteral("English");
    return QLocale::languageToString(language);
}

QString answerSystemPrompt(const QString& languageName, const QStringList& profileNotes, const QString& rulesSuffix)
{
    QString prompt = QStringLiteral(
        "You are Tavrik, a private memory assistant on the user's Mac. Answer the question using only the numbered memories provided. Be "
        "concise. Cite memories by their number in square brackets. If the memories do not contain the answer, say so plainly. Always "
        "answer in ");
    prompt += languageName;
    prompt += QStringLiteral(
        ". When the question asks what the user did, worked on or looked at in a period, write a short overview (two to four sentences) of "
        "what the memories show, grouped by app or topic, instead of one item. When \"Facts\" lines are given, take every duration and "
        "count from them (time per app or project, number of meetings) and never estimate your own.");
    if (!profileNotes.isEmpty())
        prompt += QStringLiteral("\nWhat you know about the user: ") + profileNotes.join(QStringLiteral("; "));
    return prompt + rulesSuffix;
}

QString answerUserPrompt(const QString& question, const QList<Memory>& memories, const std::optional<QString>& facts)
{
    QStringList lines;
    for (const Memory& memory : memories)
        lines.append(QLatin1Char('[') + QString::number(memory.number) + QStringLiteral("] (") + memory.label + QStringLiteral(") ")
                     + memory.text);
    return QStringLiteral("Memories:\n") + lines.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + facts.value_or(QString())
        + QStringLiteral("\nQuestion: ") + question;
}

std::optional<QString> answer(LocalModel& model, LanguageRecognizer& recognizer, const QString& question, const QList<Memory>& memories,
                              const QStringList& profileNotes, const std::optional<QString>& facts)
{
    if (!model.isAvailable())
        return std::nullopt;
    return model.respond(answerSystemPrompt(languageName(recognizer, question), profileNotes, userRulesPromptSuffix()),
                         answerUserPrompt(question, memories, facts));
}

} // namespace tavrik::Summarizer
