#include "skills/SkillBuilder.h"

#include "common/Clock.h"
#include "common/DateText.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/TimelineStore.h"
#include "models/LocalModel.h"
#include "models/Summarizer.h"

#include <mutex>

namespace tavrik::SkillBuilder {
namespace {

constexpr int kLogCharacters = 10000;
constexpr int kSketchSteps = 10;
constexpr int kSketchApps = 6;

std::optional<GeneratedSkill> decode(const nlohmann::json& object)
{
    bool ok = true;
    GeneratedSkill skill;
    skill.name = Summarizer::requiredString(object, "name", ok);
    skill.description = Summarizer::requiredString(object, "description", ok);
    skill.whenToUse = Summarizer::requiredString(object, "whenToUse", ok);
    const auto list = [&](const char* key) {
        // Every list is required; null is not a list.
        if (!object.contains(key) || object.at(key).is_null()) {
            ok = false;
            return QStringList();
        }
        return Summarizer::optionalStringList(object, key, ok).value_or(QStringList());
    };
    skill.steps = list("steps");
    skill.apps = list("apps");
    skill.pitfalls = list("pitfalls");
    if (!ok)
        return std::nullopt;
    return skill;
}

} // namespace

const QString& systemPrompt(LanguageRecognizer& recognizer)
{
    static std::once_flag once;
    static QString prompt;
    std::call_once(once, [&recognizer] {
        prompt =
            QStringLiteral("You turn a log of what a person did on their computer into a reusable skill: a short, practical how-to they "
                           "(or an assistant) can follow next time. Only describe what the log shows; never invent steps, names or "
                           "URLs. Steps are imperative and concrete (which app, which menu, what to type). Write in ")
            + Summarizer::languageName(recognizer, QStringView()) + u'.';
    });
    return prompt;
}

QString userPrompt(const QString& log, const QString& period)
{
    return QStringLiteral("Period: ") + period + QStringLiteral("\nLog:\n") + log;
}

GeneratedSkill generate(const QString& log, const QString& period, const Services& services)
{
    LocalModel* model = services.model;
    // The operating system's own model exists only elsewhere: that choice
    // gets the sketch here.
    if (!model || !services.recognizer || model->choice().backend == ModelBackend::apple)
        return fallbackSkill(log);
    const std::optional<GeneratedSkill> reply =
        Summarizer::respondJSON<GeneratedSkill>(*model, systemPrompt(*services.recognizer), userPrompt(log, period), kJSONShape, &decode);
    return reply ? *reply : fallbackSkill(log);
}

GeneratedSkill fallbackSkill(const QString& log)
{
    const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
    QStringList apps;
    qsizetype i = 0;
    for (; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(u'[') || line.startsWith(QStringLiteral("Meeting")))
            break;
        const QStringList pieces = line.split(u':', Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            apps.append(pieces.first());
    }
    QStringList steps;
    for (const QString& line : lines) {
        if (!line.startsWith(u'[') || steps.size() == kSketchSteps)
            continue;
        const qsizetype close = line.indexOf(u']');
        const QString before = line.left(close);
        const QString after = line.mid(close + 1);
        steps.append(close >= 0 && !before.isEmpty() && !after.isEmpty() ? trimmedSpacesAndTabs(after).toString() : line);
    }
    GeneratedSkill skill;
    skill.name = apps.isEmpty() ? QStringLiteral("Skill") : QStringLiteral("Work in ") + apps.first();
    skill.description = QStringLiteral("What was done in ") + apps.mid(0, 3).join(QStringLiteral(", "));
    skill.whenToUse = QStringLiteral("When repeating this work.");
    skill.steps = steps;
    skill.apps = apps.mid(0, kSketchApps);
    return skill;
}

QString body(const GeneratedSkill& skill)
{
    QString text = QStringLiteral("## When to use\n") + skill.whenToUse + QStringLiteral("\n\n## Steps\n");
    for (qsizetype i = 0; i < skill.steps.size(); ++i)
        text += QString::number(i + 1) + QStringLiteral(". ") + skill.steps[i] + u'\n';
    const auto section = [&text](const QString& heading, const QStringList& items) {
        if (items.isEmpty())
            return;
        text += QStringLiteral("\n## ") + heading + u'\n';
        for (const QString& item : items)
            text += QStringLiteral("- ") + item + u'\n';
    };
    section(QStringLiteral("Apps"), skill.apps);
    section(QStringLiteral("Pitfalls"), skill.pitfalls);
    return text;
}

std::optional<SkillRecord> build(Database& database, const QDateTime& start, const QDateTime& end, const Services& services)
{
    QString log;
    try {
        log = database.timeline().periodOverview(start, end, kLogCharacters, services.timeZone, services.locale);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (log.isEmpty())
        return std::nullopt;
    const QString period = abbreviatedDateTimeText(start, services.locale, services.timeZone) + QStringLiteral(" \u2013 ")
        + abbreviatedDateTimeText(end, services.locale, services.timeZone);
    const GeneratedSkill generated = generate(log, period, services);
    const QDateTime now = (services.clock ? *services.clock : Clock::system()).now();
    SkillRecord skill;
    skill.name = generated.name;
    skill.description = generated.description;
    skill.body = body(generated);
    skill.apps = generated.apps.join(QStringLiteral(", "));
    skill.sourceStart = start;
    skill.sourceEnd = end;
    skill.createdAt = now;
    skill.updatedAt = now;
    return skill;
}

} // namespace tavrik::SkillBuilder
