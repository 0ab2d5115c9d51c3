#include "skills/CustomTools.h"

#include "common/Clock.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/TimelineStore.h"

#include <QSet>

namespace tavrik::customtools {
namespace {

constexpr int kMemories = 10;
constexpr int kMemoryCharacters = 1000;
constexpr int kOverviewCharacters = 3000;
constexpr qsizetype kNameCharacters = 40;

QList<SearchHit> searchOrNothing(Database& database, const QString& text, const QDateTime& start, const QDateTime& end)
{
    try {
        return database.captures().searchCapturesRanked(text, start, end, kMemories);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QString toolName(const CustomToolRecord& tool)
{
    const QString words = identifierWords(tool.name, u'_', kNameCharacters);
    if (!words.isEmpty())
        return QStringLiteral("custom_") + words;
    return QStringLiteral("custom_tool_") + QString::number(tool.id.value_or(0));
}

QHash<std::int64_t, QString> callableNames(const QList<CustomToolRecord>& tools)
{
    QList<const CustomToolRecord*> oldestFirst;
    for (const CustomToolRecord& tool : tools) {
        if (tool.id)
            oldestFirst.append(&tool);
    }
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(), [](const CustomToolRecord* a, const CustomToolRecord* b) {
        return a->createdAt != b->createdAt ? a->createdAt < b->createdAt : *a->id < *b->id;
    });
    QHash<std::int64_t, QString> names;
    QSet<QString> taken;
    for (const CustomToolRecord* tool : oldestFirst)
        names.insert(*tool->id, claimUniqueName(taken, toolName(*tool), u'_', *tool->id));
    return names;
}

const QList<CustomToolRecord>& presets()
{
    static const QList<CustomToolRecord> list = [] {
        const QDateTime now = Clock::system().now();
        const auto preset = [&now](const char* name, const char* description, const char* prompt, int hours) {
            CustomToolRecord tool;
            tool.name = QString::fromUtf8(name);
            tool.description = QString::fromUtf8(description);
            tool.prompt = QString::fromUtf8(prompt);
            tool.lookbackHours = hours;
            tool.createdAt = now;
            return tool;
        };
        return QList<CustomToolRecord>{
            preset("Find what I saw about",
                   "Finds the page, message or document the user saw about a topic and returns where it was (app, title, URL, time) with "
                   "the key text.",
                   "The user is looking for something they saw about: {{input}}. From the memories, identify the most likely moments, and "
                   "for each give app, window title / URL, time and the relevant text. If nothing fits, say so.",
                   720),
            preset("Status update", "Writes a short status update of what the user worked on recently, grouped by project.",
                   "Write a status update for: {{input}}. Group by project or app, three to six bullets, past tense, concrete. Only what "
                   "the memories show.",
                   168),
            preset("Explain my code context",
                   "Summarizes what code, files and errors the user has been looking at recently, for a coding assistant.",
                   "A coding assistant asks: {{input}}. From the memories (editor windows, terminals, browsers), list the files, symbols, "
                   "commands and error messages the user was dealing with, most recent first.",
                   6),
        };
    }();
    return list;
}

QString memoryLine(int number, const SearchHit& hit, Database& database, const QLocale& locale, const QTimeZone& timeZone)
{
    std::optional<QString> text;
    try {
        text = database.captures().captureText(hit.id);
    } catch (const std::exception&) {
    }
    if (!text || text->isEmpty())
        text = hit.snippet;
    const QDateTime local = hit.capturedAt.toTimeZone(timeZone);
    const QString when = locale.toString(local.date(), QLocale::ShortFormat) + u' ' + locale.toString(local.time(), QLocale::ShortFormat);
    const QString address = hit.url ? u'(' + *hit.url + u')' : QString();
    return u'[' + QString::number(number) + QStringLiteral("] ") + hit.appName + QStringLiteral(" \u2014 ") + hit.windowTitle + u' '
        + address + QStringLiteral(" \u00B7 ") + when + u'\n' + graphemePrefix(*text, kMemoryCharacters);
}

ToolRun run(const CustomToolRecord& tool, const QString& input, Database& database, const RunServices& services)
{
    const Clock& clock = services.clock ? *services.clock : Clock::system();
    const QDateTime end = clock.now();
    const QDateTime start = end.addSecs(-std::int64_t(tool.lookbackHours) * 3600);

    ToolRun result;
    result.memories = searchOrNothing(database, input, start, end);
    if (result.memories.isEmpty())
        result.memories = searchOrNothing(database, QString(), start, end);
    QStringList memories;
    for (int i = 0; i < result.memories.size(); ++i)
        memories.append(memoryLine(i + 1, result.memories[i], database, services.locale, services.timeZone));

    QString overview;
    try {
        overview = database.timeline().periodOverview(start, end, kOverviewCharacters, services.timeZone, services.locale);
    } catch (const std::exception&) {
    }

    QString filled = tool.prompt;
    filled.replace(QStringLiteral("{{input}}"), input);
    const QString language = services.languageName ? services.languageName(input) : QStringLiteral("English");
    const QString system = filled
        + QStringLiteral("\nYou are Tavrik, a private memory assistant on the user's computer. Use only the memories "
                         "given; cite them as [n]. Answer in ")
        + language + u'.';
    const QString user = QStringLiteral("Input: ") + input + QStringLiteral("\n\nMemories:\n") + memories.join(QStringLiteral("\n\n"))
        + QStringLiteral("\n\nPeriod overview:\n") + overview;

    const std::optional<QString> answer = services.respond ? services.respond(system, user) : std::nullopt;
    result.output = answer ? *answer : kModelUnavailable;
    return result;
}

} // namespace tavrik::customtools
