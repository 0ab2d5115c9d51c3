// Throwaway stand-in until the market's real implementation lands: the
// catalogue's rows with short bodies and plain file operations.
#include "skills/SkillsMarket.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace tavrik::skillsmarket {

using namespace Qt::StringLiterals;

QString targetName(Target target)
{
    return target == Target::claude ? u"Claude Code"_s : u"Codex"_s;
}

QString categoryName(MarketSkill::Category category)
{
    switch (category) {
    case MarketSkill::Category::daily:
        return u"Daily"_s;
    case MarketSkill::Category::meetings:
        return u"Meetings"_s;
    case MarketSkill::Category::writing:
        return u"Writing"_s;
    case MarketSkill::Category::research:
        return u"Research"_s;
    case MarketSkill::Category::dev:
        return u"Dev"_s;
    }
    return {};
}

std::optional<MarketSkill::Category> categoryNamed(const QString& name)
{
    for (MarketSkill::Category category : kCategories)
        if (categoryName(category) == name)
            return category;
    return std::nullopt;
}

QString MarketSkill::markdown() const
{
    return u"---\nname: tavrik-"_s + id + u"\ndescription: "_s + summary
        + u" Uses the user's Tavrik memory (MCP server \"tavrik\").\ntavrik-market: "_s + id + u"\n---\n\n# "_s + name
        + u"\n\nTrigger: `"_s + command + u"` or a request like it.\n\n"_s + body;
}

const QList<MarketSkill>& catalogue()
{
    using C = MarketSkill::Category;
    static const QList<MarketSkill> skills{
        {u"distill-day"_s, u"Distill my day"_s, u"/distill-day"_s, C::daily,
         u"Turns today's screen and meeting memory into a short written record of the day."_s, true, u"## Steps\n1. Stub."_s},
        {u"start-on-project"_s, u"Start on this project"_s, u"/start-on-project"_s, C::dev,
         u"Catches up on a repository from the user's own recent work before touching code, in a few hundred tokens."_s, true,
         u"## Steps\n1. Stub."_s},
        {u"check-my-work"_s, u"Check my work on screen"_s, u"/check-my-work"_s, C::dev,
         u"After a change, looks at the running app or page through Tavrik with as few tokens as possible and fixes what is wrong."_s,
         true, u"## Steps\n1. Stub."_s},
        {u"summarize-meeting"_s, u"Summarize meeting"_s, u"/summarize-meeting"_s, C::meetings,
         u"Summarizes the latest (or a named) meeting with decisions and owners."_s, true, u"## Steps\n1. Stub."_s},
        {u"weekly-review"_s, u"Weekly review"_s, u"/weekly-review"_s, C::daily,
         u"A review of the past seven days: projects, meetings, decisions and loose ends."_s, true, u"## Steps\n1. Stub."_s},
        {u"catch-me-up"_s, u"Catch me up"_s, u"/catch-me-up"_s, C::daily, u"What happened while the user was away or in the last few hours."_s,
         true, u"## Steps\n1. Stub."_s},
        {u"find"_s, u"Find what I saw"_s, u"/find"_s, C::research, u"Finds a page, message, file or screen the user remembers only vaguely."_s,
         false, u"## Steps\n1. Stub."_s},
        {u"reading-list"_s, u"Reading list"_s, u"/reading-list"_s, C::research,
         u"The articles and pages the user read this week, deduplicated, with what each was about."_s, false, u"## Steps\n1. Stub."_s},
        {u"standup"_s, u"Daily standup"_s, u"/standup"_s, C::writing, u"Yesterday, today and blockers, written from what the user actually did."_s,
         false, u"## Steps\n1. Stub."_s},
        {u"follow-up"_s, u"Follow-up email"_s, u"/follow-up"_s, C::writing,
         u"Drafts the follow-up email for a meeting: thanks, decisions, next steps."_s, false, u"## Steps\n1. Stub."_s},
        {u"meeting-prep"_s, u"Meeting prep"_s, u"/meeting-prep"_s, C::meetings,
         u"Before a call: what the user knows about the people and the topic, and what is still open."_s, false, u"## Steps\n1. Stub."_s},
        {u"debug-context"_s, u"Debug with my screen"_s, u"/debug-context"_s, C::dev,
         u"Collects the errors, logs and docs the user looked at while chasing a bug."_s, false, u"## Steps\n1. Stub."_s},
        {u"pr-description"_s, u"PR description"_s, u"/pr-description"_s, C::dev,
         u"Writes a pull request description from what was done on screen today."_s, false, u"## Steps\n1. Stub."_s},
        {u"where-time-went"_s, u"Where did my time go"_s, u"/where-time-went"_s, C::daily, u"Time per app and per project for a day or a week."_s,
         false, u"## Steps\n1. Stub."_s},
        {u"search-docs"_s, u"Search my documents"_s, u"/docs"_s, C::research,
         u"Answers from the documents Tavrik indexed in the user's chosen folders."_s, false, u"## Steps\n1. Stub."_s},
    };
    return skills;
}

QString galleryURL()
{
    return u"https://tavrik.app/skills/submit"_s;
}

QString skillsFolder(Target target, const QString& root)
{
    if (!root.isEmpty())
        return root;
    return QDir(QDir::homePath()).filePath(target == Target::claude ? u".claude/skills"_s : u".codex/skills"_s);
}

static QString filePath(const QString& folder)
{
    return QDir(folder).filePath(u"SKILL.md"_s);
}

bool isInstalled(const MarketSkill& skill, Target target, const QString& root)
{
    return QFileInfo::exists(filePath(QDir(skillsFolder(target, root)).filePath(u"tavrik-"_s + skill.id)));
}

void install(const MarketSkill& skill, Target target, const QString& root)
{
    skills::writeSkillFile(skillsFolder(target, root), u"tavrik-"_s + skill.id, skill.markdown());
}

bool remove(const MarketSkill& skill, Target target, const QString& root)
{
    const QString folder = QDir(skillsFolder(target, root)).filePath(u"tavrik-"_s + skill.id);
    QFile file(filePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (!QString::fromUtf8(file.readAll()).contains(u"tavrik-market: "_s + skill.id))
        return false;
    if (!QDir(folder).removeRecursively())
        throw skills::SkillFileError(u"Could not remove "_s + folder);
    return true;
}

std::optional<QString> frontMatter(const QString& text)
{
    if (!text.startsWith(u"---"_s))
        return std::nullopt;
    const QStringList lines = text.split(u'\n');
    std::optional<QString> name;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed() == u"---"_s)
            break;
        if (lines[i].startsWith(u"name:"_s))
            name = lines[i].mid(5).trimmed();
    }
    if (!name || name->isEmpty())
        return std::nullopt;
    for (QChar c : *name)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
            return std::nullopt;
    return name;
}

NotASkillError::NotASkillError()
    : SkillFileError(u"The file is not a skill."_s)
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
