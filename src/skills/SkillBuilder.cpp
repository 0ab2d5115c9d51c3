#include "skills/SkillBuilder.h"

#include "common/Clock.h"
#include "common/DateText.h"
#include "database/Database.h"
#include "database/TimelineStore.h"
#include "models/LocalModel.h"
#include "models/Summarizer.h"

#include <QSet>

#include <mutex>

namespace tavrik::SkillBuilder {
namespace {

constexpr int kLogCharacters = 10000;
constexpr int kSketchSteps = 10;
constexpr int kSketchApps = 6;
// Windows read for the sketch: room for the ones that read the same.
constexpr int kSketchWindows = 4 * kSketchSteps;

// "Open “Report” in Text Editor"; a title that only repeats the app, or ends
// in it as window titles do ("Report — Text Editor"), is shortened.
QString windowStep(const AppWindow& window)
{
    const QString app = window.appName.trimmed();
    QString title = window.windowTitle.trimmed();
    for (const QString& dash : {QStringLiteral(" \u2014 "), QStringLiteral(" \u2013 "), QStringLiteral(" - ")}) {
        if (!app.isEmpty() && title.endsWith(dash + app, Qt::CaseInsensitive)) {
            title.chop(dash.size() + app.size());
            title = title.trimmed();
            break;
        }
    }
    if (title.compare(app, Qt::CaseInsensitive) == 0)
        title.clear();
    if (title.isEmpty())
        return app.isEmpty() ? QString() : QStringLiteral("Open ") + app;
    QString step = QStringLiteral("Open \u201C") + title + QStringLiteral("\u201D");
    if (!app.isEmpty())
        step += QStringLiteral(" in ") + app;
    return step;
}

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

GeneratedSkill generate(const QString& log, const QString& period, const QList<AppWindow>& windows, const Services& services)
{
    LocalModel* model = services.model;
    // The operating system's own model exists only elsewhere: that choice
    // gets the sketch here.
    if (!model || !services.recognizer || model->choice().backend == ModelBackend::apple)
        return fallbackSkill(log, windows);
    const std::optional<GeneratedSkill> reply =
        Summarizer::respondJSON<GeneratedSkill>(*model, systemPrompt(*services.recognizer), userPrompt(log, period), kJSONShape, &decode);
    return reply ? *reply : fallbackSkill(log, windows);
}

GeneratedSkill fallbackSkill(const QString& log, const QList<AppWindow>& windows)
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
    QSet<QString> written;
    for (const AppWindow& window : windows) {
        if (steps.size() == kSketchSteps)
            break;
        const QString step = windowStep(window);
        if (step.isEmpty() || written.contains(step.toLower()))
            continue;
        written.insert(step.toLower());
        steps.append(step);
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
    QList<AppWindow> windows;
    try {
        log = database.timeline().periodOverview(start, end, kLogCharacters, services.timeZone, services.locale);
        if (!log.isEmpty())
            windows = database.timeline().periodWindows(start, end, kSketchWindows);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (log.isEmpty())
        return std::nullopt;
    const QString period = abbreviatedDateTimeText(start, services.locale, services.timeZone) + QStringLiteral(" \u2013 ")
        + abbreviatedDateTimeText(end, services.locale, services.timeZone);
    const GeneratedSkill generated = generate(log, period, windows, services);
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
