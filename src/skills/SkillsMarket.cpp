#include "skills/SkillsMarket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tavrik::skillsmarket {
namespace {

using namespace Qt::Literals::StringLiterals;
using Category = MarketSkill::Category;

const QString kFolderPrefix = u"tavrik-"_s;
const QString kMarker = u"tavrik-market: "_s;
const QString kFileName = u"SKILL.md"_s;

QString folderOf(const MarketSkill& skill, Target target, const QString& root)
{
    return QDir(skillsFolder(target, root)).filePath(kFolderPrefix + skill.id);
}

// Spaces and tabs around a front-matter value: every Unicode space
// separator counts, so a no-break space typed by an editor goes too.
bool isBlank(QChar character)
{
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Lines end at a line feed unless a carriage return comes right before it:
// such a pair stays inside the line, so a CR LF file reads as one line.
QList<QStringView> lines(QStringView text)
{
    QList<QStringView> result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            result.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    result.append(text.sliced(start));
    return result;
}

// A letter or number with the marks and joiners that extend it. Every code
// point counts: a prepended letter (as in Sharada) glues the next character,
// even a space or "/", into its own cluster.
bool isNameCharacter(QStringView grapheme)
{
    if (grapheme == u"-" || grapheme == u"_")
        return true;
    const QList<uint> points = grapheme.toUcs4();
    if (points.isEmpty() || !QChar::isLetterOrNumber(points.first()))
        return false;
    return std::all_of(points.begin(), points.end(), [](uint c) {
        const QChar::Category category = QChar::category(c);
        return QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing || c == 0x200C || c == 0x200D;
    });
}

bool isSkillName(const QString& name)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        if (!isNameCharacter(QStringView(name).sliced(start, end - start)))
            return false;
        start = end;
    }
    return true;
}

// Reads the whole file as strict UTF-8; none when it cannot be read or is
// not UTF-8.
std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

MarketSkill row(QString id, QString name, QString command, Category category, bool official, QString summary, QString body)
{
    return MarketSkill{std::move(id), std::move(name), std::move(command), category, std::move(summary), official, std::move(body)};
}

QList<MarketSkill> makeCatalogue()
{
    return {
        row(u"distill-day"_s, u"Distill my day"_s, u"/distill-day"_s, Category::daily, true,
            u"Turns today's screen and meeting memory into a short written record of the day."_s,
            u"## Steps\n1. Call `daily_digests` for today's digest if there is one, and `recent_memories` for today (paging back to "
            "the morning).\n2. Group what you find by project or topic, not by app.\n3. Write: one sentence on the day, what was done "
            "(with times), what was decided, what is still open.\n4. Offer to save it as Markdown where the user keeps notes."_s),
        row(u"start-on-project"_s, u"Start on this project"_s, u"/start-on-project"_s, Category::dev, true,
            u"Catches up on a repository from the user's own recent work before touching code, in a few hundred tokens."_s,
            u"## Steps\n1. Call `project_context` with the current working directory (days 7; 30 if the result is empty).\n2. Read its "
            "summary: where the user spent time, the files and windows they had open, the pages they read, meetings that mention the "
            "project, errors still open.\n3. For each open error, call `similar_errors` with its text before investigating: if it was "
            "fixed before, start from that fix.\n4. Tell the user in three or four lines what you think they were in the middle of, "
            "then ask what to do next. Don't read the whole codebase first.\n\n## Pitfalls\n- A project is found by its folder name in "
            "window titles and URLs; if the folder name is generic (\"app\", \"web\"), say so and ask for the project's name."_s),
        row(u"check-my-work"_s, u"Check my work on screen"_s, u"/check-my-work"_s, Category::dev, true,
            u"After a change, looks at the running app or page through Tavrik with as few tokens as possible and fixes what is wrong."_s,
            u"Needs Tavrik → Settings → Connect → \"Let AI tools read the screen\".\n\n## Steps\n1. Run or reload what you changed "
            "(build, dev server, simulator, browser tab). If it takes a while, `wait_for_text` with a word that appears when it is "
            "ready (\"Compiled\", \"Listening\", the page title) instead of polling.\n2. `screen_errors` with `app` set (emulator, "
            "Firefox, Chrome, terminal…). Any line there is a lead: read it, fix the cause in the code, go back to 1.\n3. "
            "`find_on_screen` for what the change should show (a button label, a heading, a message). found: false means it is not "
            "visible yet.\n4. After each fix, `screen_changes` for the same app: only the lines that moved come back, which is far "
            "cheaper than reading the whole screen again.\n5. Only when layout, colors or an image matter, `see_screen`, cropped to "
            "the area (x, y, width, height from find_on_screen or read_screen with boxes) and at a small maxWidth.\n6. Stop when "
            "there are no error lines and the expected text is visible; say what you checked.\n\n## Pitfalls\n- Excluded apps and "
            "private windows are never shown; if a window is refused, ask the user.\n- Text tools read what is drawn; a value inside "
            "a canvas or image may need `see_screen`."_s),
        row(u"summarize-meeting"_s, u"Summarize meeting"_s, u"/summarize-meeting"_s, Category::meetings, true,
            u"Summarizes the latest (or a named) meeting with decisions and owners."_s,
            u"## Steps\n1. `list_meetings`, pick the newest or the one the user named; `get_meeting` for its transcript.\n2. Write a "
            "two-sentence summary, the decisions, and action items as \"Owner — task — date\" (only owners that were said).\n3. Point "
            "out anything that was left unresolved."_s),
        row(u"weekly-review"_s, u"Weekly review"_s, u"/weekly-review"_s, Category::daily, true,
            u"A review of the past seven days: projects, meetings, decisions and loose ends."_s,
            u"## Steps\n1. `daily_digests` for the last seven days; `list_meetings` for the same week.\n2. `ask_tavrik` with \"what did "
            "I work on last week\" for anything the digests miss.\n3. Write: highlights, per-project progress, decisions, open loops, "
            "and three suggestions for next week."_s),
        row(u"catch-me-up"_s, u"Catch me up"_s, u"/catch-me-up"_s, Category::daily, true,
            u"What happened while the user was away or in the last few hours."_s,
            u"## Steps\n1. Ask the user for the period if it is unclear (default: the last 3 hours).\n2. `recent_memories` for that "
            "window and `list_meetings` for calls in it.\n3. List what needs attention first (messages, mentions, failures), then the "
            "rest briefly."_s),
        row(u"find"_s, u"Find what I saw"_s, u"/find"_s, Category::research, false,
            u"Finds a page, message, file or screen the user remembers only vaguely."_s,
            u"## Steps\n1. `search_memory` with the user's words, then with synonyms; narrow by app or period when the user gives "
            "one.\n2. `get_memory` on the best hits; `get_frame` when the user asks what it looked like.\n3. Answer with the moment "
            "(time, app, window title, URL or file path) and a one-line quote."_s),
        row(u"reading-list"_s, u"Reading list"_s, u"/reading-list"_s, Category::research, false,
            u"The articles and pages the user read this week, deduplicated, with what each was about."_s,
            u"## Steps\n1. `query_sql`: `SELECT url, windowTitle, MIN(capturedAt) AS first, COUNT(*) AS n FROM capture WHERE url IS "
            "NOT NULL AND capturedAt >= date('now','-7 days') GROUP BY url ORDER BY n DESC LIMIT 60`.\n2. Drop search pages, logins "
            "and app shells; keep articles, docs and videos.\n3. For the top ones, `search_memory` for a line of context. Output a "
            "list: title, link, one line."_s),
        row(u"standup"_s, u"Daily standup"_s, u"/standup"_s, Category::writing, false,
            u"Yesterday, today and blockers, written from what the user actually did."_s,
            u"## Steps\n1. `ask_tavrik` \"what did I work on yesterday\" and `recent_memories` for this morning.\n2. Write three short "
            "sections: Yesterday, Today, Blockers. Use ticket ids and PR names seen on screen."_s),
        row(u"follow-up"_s, u"Follow-up email"_s, u"/follow-up"_s, Category::writing, false,
            u"Drafts the follow-up email for a meeting: thanks, decisions, next steps."_s,
            u"## Steps\n1. `list_meetings` / `get_meeting` for the meeting the user means (default: the latest).\n2. Draft a short "
            "email in the meeting's language: recap, decisions, owners and dates. Do not send anything."_s),
        row(u"meeting-prep"_s, u"Meeting prep"_s, u"/meeting-prep"_s, Category::meetings, false,
            u"Before a call: what the user knows about the people and the topic, and what is still open."_s,
            u"## Steps\n1. Ask for the meeting title and attendees if not given.\n2. `search_memory` for each attendee and the topic; "
            "`list_meetings` for earlier calls with them.\n3. Write: who they are to the user, what was said last time, open items, "
            "three questions to ask."_s),
        row(u"debug-context"_s, u"Debug with my screen"_s, u"/debug-context"_s, Category::dev, false,
            u"Collects the errors, logs and docs the user looked at while chasing a bug."_s,
            u"## Steps\n1. `recent_memories` for terminal, IDE and browser apps in the last hour (or the period given).\n2. "
            "`search_memory` for \"error\", \"exception\", \"failed\" and the names the user mentions.\n3. Summarize the error "
            "messages verbatim, what was tried, and the pages consulted; then propose the next step."_s),
        row(u"pr-description"_s, u"PR description"_s, u"/pr-description"_s, Category::dev, false,
            u"Writes a pull request description from what was done on screen today."_s,
            u"## Steps\n1. Read the diff in the repository as usual.\n2. `recent_memories` for today in the IDE, terminal and browser: "
            "issues, docs and test runs the user looked at.\n3. Write: what and why, how it was tested, links to the issues seen on "
            "screen."_s),
        row(u"where-time-went"_s, u"Where did my time go"_s, u"/where-time-went"_s, Category::daily, false,
            u"Time per app and per project for a day or a week."_s,
            u"## Steps\n1. `query_sql`: `SELECT appName, COUNT(*) AS moments, MIN(capturedAt), MAX(capturedAt) FROM capture WHERE "
            "capturedAt >= date('now','-1 day') GROUP BY appName ORDER BY moments DESC`.\n2. Treat each moment as about a minute of "
            "attention; group apps into projects from their window titles.\n3. Give a table and one honest sentence about focus."_s),
        // The command is the short "/docs"; folder and marker still use the id.
        row(u"search-docs"_s, u"Search my documents"_s, u"/docs"_s, Category::research, false,
            u"Answers from the documents Tavrik indexed in the user's chosen folders."_s,
            u"## Steps\n1. `search_memory` with the question's key words; file results have kind \"file\" and a file URL.\n2. "
            "`ask_tavrik` with the question for an answer that cites the documents.\n3. Answer with the file names and the passage "
            "that supports it."_s),
    };
}

} // namespace

QString targetName(Target target)
{
    switch (target) {
    case Target::claude:
        return u"Claude Code"_s;
    case Target::codex:
        return u"Codex"_s;
    }
    return {};
}

QString categoryName(MarketSkill::Category category)
{
    switch (category) {
    case Category::daily:
        return u"Daily"_s;
    case Category::meetings:
        return u"Meetings"_s;
    case Category::writing:
        return u"Writing"_s;
    case Category::research:
        return u"Research"_s;
    case Category::dev:
        return u"Dev"_s;
    }
    return {};
}

std::optional<MarketSkill::Category> categoryNamed(const QString& name)
{
    for (const Category category : kCategories) {
        if (categoryName(category) == name)
            return category;
    }
    return std::nullopt;
}

QString MarketSkill::markdown() const
{
    return u"---\nname: "_s + kFolderPrefix + id + u"\ndescription: "_s + summary
        + u" Uses the user's Tavrik memory (MCP server \"tavrik\").\n"_s + kMarker + id + u"\n---\n\n# "_s + name + u"\n\nTrigger: `"_s
        + command
        + u"` or a request like it. This skill reads the user's private, local memory through the Tavrik MCP server (tools such as "
          "`search_memory`, `recent_memories`, `get_memory`, `list_meetings`, `get_meeting`, `daily_digests`, `ask_tavrik`, "
          "`query_sql`). If those tools are missing, tell the user to connect Tavrik in Tavrik → Connections.\n\n"_s
        + body
        + u"\n\n## Rules\n- Only state what Tavrik returned; say when something is not in the memory.\n- Give times and apps for what "
          "you cite, so the user can find it in Rewind.\n- Never repeat anything that looks like a password, key or card number."_s;
}

const QList<MarketSkill>& catalogue()
{
    static const QList<MarketSkill> skills = makeCatalogue();
    return skills;
}

QString galleryURL()
{
    static const QString url = [] {
        QString gallery = QStringLiteral(TAVRIK_GALLERY_URL);
        while (gallery.endsWith(u'/'))
            gallery.chop(1);
        return gallery.isEmpty() ? QString() : gallery + u"/skills/submit"_s;
    }();
    return url;
}

QString skillsFolder(Target target, const QString& root)
{
    if (!root.isEmpty())
        return root;
    return QDir(QDir::homePath()).filePath(target == Target::claude ? u".claude/skills"_s : u".codex/skills"_s);
}

bool isInstalled(const MarketSkill& skill, Target target, const QString& root)
{
    // A dangling link still occupies the path, so ask without following it.
    const QFileInfo file(QDir(folderOf(skill, target, root)).filePath(kFileName));
    return file.exists() || file.isSymLink();
}

void install(const MarketSkill& skill, Target target, const QString& root)
{
    skills::writeSkillFile(skillsFolder(target, root), kFolderPrefix + skill.id, skill.markdown());
}

bool remove(const MarketSkill& skill, Target target, const QString& root)
{
    const QString folder = folderOf(skill, target, root);
    const std::optional<QString> text = readUtf8(QDir(folder).filePath(kFileName));
    if (!text || !text->contains(kMarker + skill.id))
        return false;
    // A folder that is itself a link goes as a link; what it points at is
    // not the market's to delete. removeRecursively leaves link targets be.
    const bool removed = QFileInfo(folder).isSymLink() ? QFile::remove(folder) : QDir(folder).removeRecursively();
    if (!removed)
        throw skills::SkillFileError(u"Could not remove the folder %1."_s.arg(QDir::toNativeSeparators(folder)));
    return true;
}

std::optional<QString> frontMatter(const QString& text)
{
    if (!text.startsWith(u"---"))
        return std::nullopt;
    const QList<QStringView> all = lines(text);
    if (all.size() < 2)
        return std::nullopt;
    std::optional<QStringView> name;
    for (qsizetype i = 1; i < all.size(); ++i) {
        const QStringView line = all[i];
        if (trimmedBlanks(line) == u"---")
            break;
        if (line.startsWith(u"name:"))
            name = trimmedBlanks(line.sliced(5));
    }
    if (!name || name->isEmpty())
        return std::nullopt;
    QString result = name->toString();
    if (!isSkillName(result))
        return std::nullopt;
    return result;
}

NotASkillError::NotASkillError()
    : SkillFileError(u"That file is not a skill: it needs front matter with a name (letters, numbers, - or _)."_s)
{
}

QString installFile(const QString& text, Target target, const QString& root)
{
    const std::optional<QString> name = frontMatter(text);
    if (!name)
        throw NotASkillError();
    skills::writeSkillFile(skillsFolder(target, root), *name, text);
    return *name;
}

} // namespace tavrik::skillsmarket
