// The user's skills as files: slugs, the one Markdown text, and the export
// into a tool's skills folder under a temporary home.
#include "common/Text.h"
#include "skills/Skills.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

SkillRecord skillNamed(const QString& name, std::optional<std::int64_t> id = 1)
{
    SkillRecord skill;
    skill.id = id;
    skill.name = name;
    skill.description = u"Ships a release."_s;
    skill.body = u"## Steps\n1. Tag.\n"_s;
    skill.apps = u"Terminal, Firefox"_s;
    skill.sourceStart = QDateTime(QDate(2026, 3, 5), QTime(9, 41), QTimeZone::utc());
    skill.sourceEnd = skill.sourceStart.addSecs(3600);
    skill.updatedAt = skill.sourceEnd;
    return skill;
}

QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(SkillSlug, FoldsTheNameOrFallsBackOnTheId)
{
    struct Case {
        QString name;
        std::optional<std::int64_t> id;
        QString expected;
    };
    const QString long50 = u"abcde fghij"_s.repeated(5);
    const QList<Case> cases{
        {u"Deploy the App"_s, 1, u"deploy-the-app"_s},
        {u"Éditer un Café"_s, 1, u"editer-un-cafe"_s},
        {u"  ?!  "_s, 7, u"skill-7"_s},
        {u"..."_s, std::nullopt, u"skill-0"_s},
        {u"Выпуск релиза"_s, 1, u"выпуск-релиза"_s},
        {u"リリース手順"_s, 1, u"リリース手順"_s},
        // The 48th character is a hyphen: it stays.
        {u"a"_s.repeated(47) + u" bc"_s, 1, u"a"_s.repeated(47) + u"-"_s},
        {long50, 1, identifierWords(long50, u'-', 48)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(skills::slug(skillNamed(c.name, c.id)), c.expected) << c.name.toStdString();
}

TEST(SkillMarkdown, FrontMatterTitleBodyAndClosingLine)
{
    SkillRecord skill = skillNamed(u"Ship a \"release\""_s);
    skill.description = u"Tags and ships.\nUse \"before\" Friday."_s;
    EXPECT_EQ(skills::markdown(skill, kEnglish, QTimeZone::utc()),
              u"---\nname: ship-a-release\ndescription: \"Tags and ships. Use 'before' Friday.\"\n---\n\n# Ship a \"release\"\n\n"
              "## Steps\n1. Tag.\n\n\n_Written by Tavrik from work between Mar 5, 2026, 9:41\u202FAM and Mar 5, 2026, 10:41\u202FAM. "
              "Apps: Terminal, Firefox._"_s.replace(u"\u202F"_s, kEnglish.toString(QTime(9, 41), QLocale::ShortFormat).mid(4, 1)));
}

TEST(SkillExport, WritesEachSkillOnceAndCountsWhatWasWritten)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QList<SkillRecord> list{skillNamed(u"Deploy"_s, 4), skillNamed(u"deploy!"_s, 9), skillNamed(u"Review code"_s, 2)};
    const skills::ExportResult result = skills::exportAll(list, home.path(), u".claude/skills"_s, kEnglish, QTimeZone::utc());
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(result.message, u"3 skills written to ~/.claude/skills"_s);
    const QDir folder(home.filePath(u".claude/skills"_s));
    EXPECT_EQ(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{u"deploy"_s, u"deploy-9"_s, u"review-code"_s}));
    EXPECT_TRUE(read(folder.filePath(u"deploy-9/SKILL.md"_s)).startsWith(u"---\nname: deploy-9\n"_s));
    EXPECT_EQ(QFileInfo(folder.filePath(u"deploy/SKILL.md"_s)).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(QFileInfo(home.filePath(u".claude"_s)).permissions() & (QFile::ReadGroup | QFile::ExeOther), 0);

    // Again, with one skill: the file is replaced and the count singular.
    SkillRecord edited = list[2];
    edited.body = u"New body"_s;
    EXPECT_EQ(skills::exportAll({edited}, home.path(), u".codex/skills"_s).message, u"1 skill written to ~/.codex/skills"_s);
    EXPECT_TRUE(skills::exportAll({edited}, home.path(), u".claude/skills"_s).written == 1);
    EXPECT_TRUE(read(folder.filePath(u"review-code/SKILL.md"_s)).contains(u"\n\nNew body\n\n_Written"_s));
}

TEST(SkillExport, EverySkillGetsAFolderOfItsOwnTheOldestKeepingItsSlug)
{
    struct Skill {
        QString name;
        std::int64_t id;
        int minute; // of createdAt
    };
    struct Case {
        const char* what;
        QList<Skill> skills; // in the card's order, latest update first
        QList<QString> expected; // in the same order
    };
    const QList<Case> cases{
        {"a slug with the id already in use gets a further counter",
         {{u"Deploy 9"_s, 3, 0}, {u"Deploy"_s, 4, 1}, {u"Deploy"_s, 9, 2}},
         {u"deploy-9"_s, u"deploy"_s, u"deploy-9-2"_s}},
        {"the oldest keeps its slug, whichever was updated last",
         {{u"Deploy"_s, 9, 2}, {u"Deploy 9"_s, 3, 0}, {u"Deploy"_s, 4, 1}},
         {u"deploy-9-2"_s, u"deploy-9"_s, u"deploy"_s}},
        {"a slug given with an id is taken for a later skill of that name",
         {{u"Deploy"_s, 1, 0}, {u"Deploy"_s, 2, 1}, {u"Deploy 2"_s, 3, 2}},
         {u"deploy"_s, u"deploy-2"_s, u"deploy-2-3"_s}},
        {"a nameless skill's slug can be taken by a name", {{u"?"_s, 5, 1}, {u"Skill 5"_s, 6, 0}}, {u"skill-5-5"_s, u"skill-5"_s}},
    };
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<SkillRecord> list;
        for (const Skill& skill : c.skills) {
            list << skillNamed(skill.name, skill.id);
            list.last().createdAt = start.addSecs(60 * skill.minute);
        }
        EXPECT_EQ(skills::exportSlugs(list), c.expected);
    }
}

TEST(SkillExport, ThreeSkillsOfCollidingNamesAreThreeFiles)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QList<SkillRecord> list{skillNamed(u"Deploy 9"_s, 3), skillNamed(u"Deploy"_s, 4), skillNamed(u"Deploy"_s, 9)};
    for (qsizetype i = 0; i < list.size(); ++i) {
        list[i].createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, int(i)), QTimeZone::utc());
        list[i].body = u"Body %1"_s.arg(i);
    }
    const skills::ExportResult result = skills::exportAll(list, home.path(), u".claude/skills"_s, kEnglish, QTimeZone::utc());
    EXPECT_EQ(result.message, u"3 skills written to ~/.claude/skills"_s);
    const QDir folder(home.filePath(u".claude/skills"_s));
    EXPECT_EQ(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{u"deploy"_s, u"deploy-9"_s, u"deploy-9-2"_s}));
    EXPECT_TRUE(read(folder.filePath(u"deploy-9/SKILL.md"_s)).contains(u"Body 0"_s));
    EXPECT_TRUE(read(folder.filePath(u"deploy/SKILL.md"_s)).contains(u"Body 1"_s));
    EXPECT_TRUE(read(folder.filePath(u"deploy-9-2/SKILL.md"_s)).startsWith(u"---\nname: deploy-9-2\n"_s));
}

TEST(SkillExport, AFolderThatCannotBeMadeCountsNothing)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QFile blocker(home.filePath(u".claude"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    const skills::ExportResult result = skills::exportAll({skillNamed(u"Deploy"_s)}, home.path(), u".claude/skills"_s);
    EXPECT_EQ(result.message, u"0 skills written to ~/.claude/skills"_s);
    EXPECT_THROW(skills::writeSkillFile(home.filePath(u".claude/skills"_s), u"deploy"_s, u"x"_s), skills::SkillFileError);
}

} // namespace
} // namespace tavrik
