#include "insights/LibraryWriter.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/TimelineStore.h"
#include "insights/Things.h"
#include "models/LocalModel.h"
#include "models/Summarizer.h"

#include <QLocale>

namespace tavrik {

namespace {

constexpr qint64 kHalfHour = 1800;
constexpr int kTopApps = 4;
constexpr int kLogCharacters = 3500;

struct BlockJSON {
    QString title;
    QString summary;
    std::optional<QString> project;
    std::optional<QStringList> organizations;

    static std::optional<BlockJSON> decode(const nlohmann::json& object)
    {
        bool ok = true;
        BlockJSON reply;
        reply.title = Summarizer::requiredString(object, "title", ok);
        reply.summary = Summarizer::requiredString(object, "summary", ok);
        if (const auto project = object.find("project"); project != object.end() && !project->is_null()) {
            if (!project->is_string())
                return std::nullopt;
            reply.project = QString::fromStdString(project->get<std::string>());
        }
        reply.organizations = Summarizer::optionalStringList(object, "organizations", ok);
        if (!ok)
            return std::nullopt;
        return reply;
    }
};

// Removes `characters` from both ends, as often as they stand there.
QString trimmed(QString text, QStringView characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text[begin]))
        ++begin;
    while (end > begin && characters.contains(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString userPrompt(const QDateTime& start, const QDateTime& end, const QString& log)
{
    const QLocale locale;
    return QStringLiteral("Stretch: ") + locale.toString(start.date(), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ')
        + locale.toString(start.time(), QLocale::ShortFormat) + QStringLiteral("–") + locale.toString(end.time(), QLocale::ShortFormat)
        + QStringLiteral("\nLog:\n") + log;
}

} // namespace

LibraryWriter::LibraryWriter(std::shared_ptr<Database> database, LocalModel& model, const Clock& clock, PromptTexts texts)
    : m_database(std::move(database))
    , m_model(model)
    , m_clock(clock)
    , m_texts(std::move(texts))
{
}

QString LibraryWriter::systemPrompt(const QString& languageName, const QString& rulesSuffix)
{
    return QStringLiteral("You describe one 30-minute stretch of the user's computer use for their private library, from a compact log of "
                          "what was on their screen and in their meetings. Write in ")
        + languageName
        + QStringLiteral(". Only state what the log clearly shows; if unsure, describe it plainly instead of guessing. Never make claims "
                         "about the kind of content that the log does not state. The title is a short verb phrase naming the activity "
                         "from the log itself, never a list of app names. Organizations are companies or teams the work was for or "
                         "with; apps, websites and browsers are not organizations.")
        + rulesSuffix;
}

QString LibraryWriter::blockShape()
{
    return QStringLiteral(R"({"title": "what the user did, max 8 words", "summary": "one or two concrete sentences", )"
                          R"("project": "the project or topic, 1-4 words, empty if none", )"
                          R"("organizations": ["companies or organizations that came up; empty if none"]})");
}

QString LibraryWriter::clean(const QString& text, int maximum)
{
    QString result = text;
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    result = trimmed(result, u" \n");
    result = trimmed(result, u"\"'*#`");
    if (!result.isEmpty() && result[0].isLower()) {
        const QString firstWord = result.section(QLatin1Char(' '), 0, 0);
        if (std::none_of(firstWord.begin(), firstWord.end(), [](QChar c) { return c.isUpper(); }))
            result[0] = result[0].toUpper();
    }
    if (graphemeCount(result) > maximum)
        result = graphemePrefix(result, maximum - 1) + QStringLiteral("…");
    return result;
}

QString LibraryWriter::cleanProject(const QString& text)
{
    const QStringList words = clean(text, 60).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > 4)
        return {};
    return words.join(QLatin1Char(' '));
}

bool LibraryWriter::keepOrganization(const QString& name, QSet<QString>& seen, const QSet<QString>& appWords)
{
    if (name.isEmpty())
        return false;
    const QString lowered = name.toLower();
    if (seen.contains(lowered))
        return false;
    seen.insert(lowered);
    const QStringList words = lowered.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (std::any_of(words.begin(), words.end(), [&](const QString& word) { return appWords.contains(word); }))
        return false;
    return !Things::nameStopWords().contains(lowered);
}

QString LibraryWriter::cleanOrganizations(const QStringList& names, const QStringList& appNames)
{
    QSet<QString> appWords;
    for (const QString& app : appNames) {
        for (const QString& word : app.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            appWords.insert(word);
    }
    QSet<QString> seen;
    QStringList kept;
    for (const QString& name : names) {
        const QString cleaned = clean(name, 50);
        if (keepOrganization(cleaned, seen, appWords))
            kept.append(cleaned);
    }
    return kept.mid(0, 5).join(QLatin1Char('\n'));
}

std::optional<ActivityBlockRecord> LibraryWriter::writeBlock(const QDateTime& start)
{
    {
        std::lock_guard lock(m_busyMutex);
        if (m_busy.contains(start.toSecsSinceEpoch()))
            return std::nullopt;
        m_busy.insert(start.toSecsSinceEpoch());
    }
    const auto release = qScopeGuard([&] {
        std::lock_guard lock(m_busyMutex);
        m_busy.remove(start.toSecsSinceEpoch());
    });

    const QDateTime end = start.addSecs(kHalfHour);
    QList<AppUsage> apps;
    try {
        apps = m_database->timeline().topApps(start, end, kTopApps);
    } catch (...) {
    }
    int moments = 0;
    QStringList appNames;
    for (const AppUsage& app : apps) {
        moments += app.count;
        appNames.append(app.appName);
    }
    if (moments < 1)
        return std::nullopt;
    QString log;
    try {
        log = m_database->timeline().periodOverview(start, end, kLogCharacters);
    } catch (...) {
        return std::nullopt;
    }
    if (log.isEmpty())
        return std::nullopt;

    ActivityBlockRecord record;
    record.start = start;
    record.end = end;
    record.apps = appNames.join(QLatin1Char('\n'));
    record.moments = moments;
    record.generatedAt = m_clock.now();

    std::optional<BlockJSON> reply;
    if (m_model.isAvailable()) {
        const QString system = systemPrompt(m_texts.languageOf(QString()), m_texts.rules());
        reply = Summarizer::respondJSON<BlockJSON>(m_model, system, userPrompt(start, end, log), blockShape(), &BlockJSON::decode);
    }
    if (reply && !reply->title.trimmed().isEmpty()) {
        record.title = clean(reply->title, 90);
        record.summary = clean(reply->summary, 400);
        record.project = cleanProject(reply->project.value_or(QString()));
        record.organizations = cleanOrganizations(reply->organizations.value_or(QStringList()), appNames);
    } else {
        QStringList titles;
        try {
            titles = m_database->library().topWindowTitles(start, end, 3);
        } catch (...) {
        }
        QStringList titleParts;
        if (!appNames.isEmpty())
            titleParts.append(appNames.first());
        if (!titles.isEmpty())
            titleParts.append(titles.first());
        record.title = titleParts.join(QStringLiteral(" · "));
        record.summary = QStringLiteral("Mostly ") + appNames.mid(0, 3).join(QStringLiteral(", "))
            + (titles.size() < 2 ? QStringLiteral(".") : QStringLiteral(". Also: ") + titles.mid(1, 2).join(QStringLiteral("; ")));
    }

    // A block that could not be stored is not reported as written.
    try {
        m_database->library().insertBlock(record);
    } catch (...) {
        return std::nullopt;
    }
    return record;
}

void LibraryWriter::writeRecent(int limit)
{
    // The background batch never sends the screen log to a cloud provider.
    if (!m_model.isAvailable() || !isLocal(m_model.choice().backend))
        return;
    const QDateTime now = m_clock.now();
    QList<LibraryStore::BlockWindow> windows;
    try {
        windows = m_database->library().blockWindows(now.addSecs(-48 * 3600), now, now);
    } catch (...) {
    }
    long written = 0;
    for (const LibraryStore::BlockWindow& window : windows) {
        if (window.written)
            continue;
        if (written >= limit)
            break;
        if (writeBlock(window.start))
            ++written;
    }
    if (written > 0)
        qCInfo(lcApp, "Library wrote %ld blocks", written);
}

} // namespace tavrik
