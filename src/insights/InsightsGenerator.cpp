#include "insights/InsightsGenerator.h"

#include "models/LocalModel.h"
#include "models/Summarizer.h"

#include <QLocale>

namespace tavrik::InsightsGenerator {

namespace {

QString knownFacts(const QStringList& facts)
{
    return facts.isEmpty() ? QStringLiteral("none yet") : facts.join(QStringLiteral("; "));
}

std::optional<QStringList> requiredList(const nlohmann::json& object, const char* key, bool& ok)
{
    if (!object.contains(key) || object.at(key).is_null()) {
        ok = false;
        return std::nullopt;
    }
    return Summarizer::optionalStringList(object, key, ok);
}

} // namespace

std::optional<DigestJSON> DigestJSON::decode(const nlohmann::json& object)
{
    bool ok = true;
    DigestJSON digest;
    digest.headline = Summarizer::requiredString(object, "headline", ok);
    digest.summary = Summarizer::requiredString(object, "summary", ok);
    digest.highlights = requiredList(object, "highlights", ok).value_or(QStringList());
    digest.newFacts = requiredList(object, "newFacts", ok).value_or(QStringList());
    if (!ok)
        return std::nullopt;
    return digest;
}

QString digestInstructions(const QStringList& facts, const PromptTexts& texts)
{
    return QStringLiteral("You write a private daily digest for the user of a screen-memory app, from a compact log of what was on their "
                          "screen and in their meetings. Be factual; never invent. Write in ")
        + texts.languageOf(QString()) + QStringLiteral(". Known facts about the user: ") + knownFacts(facts) + QLatin1Char('.')
        + texts.rules();
}

QString digestPrompt(const QDate& day, const QString& log)
{
    return QStringLiteral("Day: ") + QLocale().toString(day, QLocale::LongFormat) + QStringLiteral("\nLog:\n") + log;
}

QString digestShape()
{
    return QStringLiteral(R"({"headline": "max 10 words", "summary": "3-5 sentences", "highlights": ["3-6 items with times"], )"
                          R"("newFacts": ["0-4 stable facts about the user, empty if none"]})");
}

DigestJSON generate(LocalModel& model, const QDate& day, const QString& log, const QStringList& facts, const PromptTexts& texts)
{
    const LocalModel::Choice choice = model.choice();
    const QString system = digestInstructions(facts, texts);
    const QString user = digestPrompt(day, log);
    if (choice.backend != ModelBackend::apple || model.isAvailable()) {
        // The operating system's model, where one exists, answers the same
        // JSON request; Linux has none, so that road ends in the log's digest.
        if (std::optional<DigestJSON> reply = Summarizer::respondJSON<DigestJSON>(model, system, user, digestShape(), &DigestJSON::decode))
            return *reply;
    }
    return digestFromLog(log);
}

DigestJSON digestFromLog(const QString& log)
{
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList appLines;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('[')) || line.startsWith(QLatin1String("Meeting")))
            break;
        appLines.append(line);
    }
    DigestJSON digest;
    digest.headline =
        appLines.isEmpty() ? QStringLiteral("A day") : QStringLiteral("Mostly ") + appLines.first().section(QLatin1Char(':'), 0, 0);
    digest.summary = appLines.join(QStringLiteral("; "));
    for (const QString& line : lines) {
        if (digest.highlights.size() == 5)
            break;
        if (line.startsWith(QLatin1Char('[')))
            digest.highlights.append(line);
    }
    return digest;
}

QString runTask(LocalModel& model, const QString& task, const QString& log, const QStringList& facts, const QString& period,
                const PromptTexts& texts)
{
    const QString system = QStringLiteral("You run a scheduled task for the user of a private screen-memory app, from a compact log of "
                                          "what was on their screen and in their meetings during ")
        + period + QStringLiteral(". Be factual; never invent. Write in ") + texts.languageOf(task)
        + QStringLiteral(". Known facts about the user: ") + knownFacts(facts) + QLatin1Char('.') + texts.rules();
    if (std::optional<QString> answer = model.respond(system, QStringLiteral("Task: ") + task + QStringLiteral("\n\nLog:\n") + log))
        return *answer;
    return taskFallback(log);
}

QString taskFallback(const QString& log)
{
    const DigestJSON fallback = digestFromLog(log);
    return (QStringList{fallback.summary} + fallback.highlights).join(QLatin1Char('\n'));
}

} // namespace tavrik::InsightsGenerator
