// The skills market: the catalogue's files against hand-written copies, the
// front-matter reader, and install, remove and import in temporary folders.
#include "skills/SkillsMarket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace skillsmarket;

QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

const MarketSkill& skillWithId(const QString& id)
{
    for (const MarketSkill& skill : catalogue()) {
        if (skill.id == id)
            return skill;
    }
    throw std::runtime_error("no market skill " + id.toStdString());
}

// A temporary skills folder and the paths of one market skill inside it.
class MarketFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QString folder(const QString& name) const { return root.filePath(name); }
    QString skillFile(const MarketSkill& skill) const { return folder(u"tavrik-"_s + skill.id) + u"/SKILL.md"_s; }

    QTemporaryDir root;
    const MarketSkill& standup = skillWithId(u"standup"_s);
};

TEST(MarketCatalogue, RowsInOrderWithTheirCategoriesAndOfficialMarks)
{
    QStringList rows;
    for (const MarketSkill& skill : catalogue())
        rows.append(skill.id + u' ' + categoryName(skill.category) + (skill.official ? u" official"_s : QString()));
    EXPECT_EQ(rows,
              (QStringList{u"distill-day Daily official"_s, u"start-on-project Dev official"_s, u"check-my-work Dev official"_s,
                           u"summarize-meeting Meetings official"_s, u"weekly-review Daily official"_s, u"catch-me-up Daily official"_s,
                           u"find Research"_s, u"reading-list Research"_s, u"standup Writing"_s, u"follow-up Writing"_s,
                           u"meeting-prep Meetings"_s, u"debug-context Dev"_s, u"pr-description Dev"_s, u"where-time-went Daily"_s,
                           u"search-docs Research"_s}));
    EXPECT_EQ(&catalogue(), &catalogue());
}

TEST(MarketCatalogue, NamesAndCategoriesReadBack)
{
    EXPECT_EQ(targetName(Target::claude), u"Claude Code"_s);
    EXPECT_EQ(targetName(Target::codex), u"Codex"_s);
    for (const MarketSkill::Category category : kCategories)
        EXPECT_EQ(categoryNamed(categoryName(category)), category);
    EXPECT_EQ(categoryNamed(u"daily"_s), std::nullopt);
    EXPECT_EQ(categoryNamed(QString()), std::nullopt);
}

TEST_F(MarketFolder, EveryInstalledFileEqualsItsHandWrittenCopy)
{
    for (const MarketSkill& skill : catalogue()) {
        install(skill, Target::codex, root.path());
        const QByteArray expected = bytes(QStringLiteral(TAVRIK_MARKET_FIXTURES "/") + skill.id + u".md"_s);
        ASSERT_FALSE(expected.isEmpty()) << skill.id.toStdString();
        EXPECT_EQ(bytes(skillFile(skill)), expected) << skill.id.toStdString();
        EXPECT_EQ(skill.markdown().toUtf8(), expected) << skill.id.toStdString();
        EXPECT_TRUE(isInstalled(skill, Target::codex, root.path()));
        EXPECT_FALSE(isInstalled(skill, Target::claude, root.path() + u"/elsewhere"_s));
    }
}

TEST_F(MarketFolder, TheDocsSkillKeepsItsIdForFolderAndMarker)
{
    const MarketSkill& docs = skillWithId(u"search-docs"_s);
    EXPECT_EQ(docs.command, u"/docs"_s);
    const QString text = docs.markdown();
    EXPECT_TRUE(text.startsWith(u"---\nname: tavrik-search-docs\n"_s));
    EXPECT_TRUE(text.contains(u"\ntavrik-market: search-docs\n---\n"_s));
    EXPECT_TRUE(text.contains(u"\nTrigger: `/docs` or"_s));
    EXPECT_EQ(frontMatter(text), u"tavrik-search-docs"_s);
}

TEST(MarketFolders, DefaultFoldersLieInTheHomeFolderAndAreMadeInOneGo)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    EXPECT_EQ(skillsFolder(Target::claude), home.filePath(u".claude/skills"_s));
    EXPECT_EQ(skillsFolder(Target::codex), home.filePath(u".codex/skills"_s));
    EXPECT_EQ(skillsFolder(Target::codex, u"/some/root"_s), u"/some/root"_s);

    const MarketSkill& skill = catalogue().first();
    install(skill, Target::claude);
    EXPECT_TRUE(isInstalled(skill, Target::claude));
    EXPECT_FALSE(isInstalled(skill, Target::codex));
    EXPECT_EQ(bytes(home.filePath(u".claude/skills/tavrik-distill-day/SKILL.md"_s)), skill.markdown().toUtf8());
    EXPECT_TRUE(remove(skill, Target::claude));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(u".claude/skills/tavrik-distill-day"_s)));
    EXPECT_TRUE(QFileInfo(home.filePath(u".claude/skills"_s)).isDir());
    qputenv("HOME", savedHome);
}

TEST_F(MarketFolder, InstallReplacesAForeignFileAndKeepsTheOthers)
{
    put(skillFile(standup), "hand written\n");
    put(folder(u"tavrik-standup/notes.txt"_s), "mine");
    install(standup, Target::claude, root.path());
    EXPECT_EQ(bytes(skillFile(standup)), standup.markdown().toUtf8());
    EXPECT_EQ(bytes(folder(u"tavrik-standup/notes.txt"_s)), "mine");
}

TEST_F(MarketFolder, InstallIntoAFolderThatCannotBeMadeFails)
{
    put(folder(u"blocked"_s), "a file where the folder should be");
    EXPECT_THROW(install(standup, Target::claude, folder(u"blocked"_s)), skills::SkillFileError);
}

TEST_F(MarketFolder, RemoveLeavesFilesItCannotProveTheMarketWrote)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> content; // none: no SKILL.md at all
    };
    const QList<Case> cases{
        {"no marker", QByteArray("---\nname: tavrik-standup\n---\nby hand\n")},
        {"another skill's marker", QByteArray("tavrik-market: find\n")},
        {"not UTF-8", QByteArray("tavrik-market: standup\n\xff\xfe")},
        {"missing file", std::nullopt},
    };
    for (const Case& c : cases) {
        QDir(folder(u"tavrik-standup"_s)).removeRecursively();
        put(folder(u"tavrik-standup/notes.txt"_s), "mine");
        if (c.content)
            put(skillFile(standup), *c.content);
        EXPECT_FALSE(remove(standup, Target::claude, root.path())) << c.what;
        EXPECT_EQ(bytes(folder(u"tavrik-standup/notes.txt"_s)), "mine") << c.what;
        EXPECT_EQ(isInstalled(standup, Target::claude, root.path()), c.content.has_value()) << c.what;
        EXPECT_EQ(bytes(skillFile(standup)), c.content.value_or(QByteArray())) << c.what;
    }
}

TEST_F(MarketFolder, RemoveDeletesTheWholeFolderWhereverTheMarkerIs)
{
    install(standup, Target::claude, root.path());
    put(folder(u"tavrik-standup/notes/today.txt"_s), "mine");
    EXPECT_TRUE(remove(standup, Target::claude, root.path()));
    EXPECT_FALSE(QFileInfo::exists(folder(u"tavrik-standup"_s)));
    EXPECT_FALSE(isInstalled(standup, Target::claude, root.path()));

    // A file the user edited keeps counting as the market's while the
    // marker is anywhere in it.
    put(skillFile(standup), "# Standup\n\nMy own words.\n<!-- tavrik-market: standup -->\n");
    EXPECT_TRUE(remove(standup, Target::claude, root.path()));
    EXPECT_FALSE(QFileInfo::exists(folder(u"tavrik-standup"_s)));
}

TEST_F(MarketFolder, RemoveNeverFollowsALink)
{
    // The skill's folder is a link to a folder of the user's, and inside a
    // real skill folder a link points at another folder of the user's.
    put(folder(u"theirs/SKILL.md"_s), standup.markdown().toUtf8());
    put(folder(u"theirs/keep.txt"_s), "keep");
    put(folder(u"other/keep.txt"_s), "keep");
    ASSERT_TRUE(QFile::link(folder(u"theirs"_s), folder(u"tavrik-standup"_s)));
    EXPECT_TRUE(remove(standup, Target::claude, root.path()));
    EXPECT_FALSE(QFileInfo(folder(u"tavrik-standup"_s)).isSymLink());
    EXPECT_EQ(bytes(folder(u"theirs/keep.txt"_s)), "keep");
    EXPECT_TRUE(QFileInfo::exists(folder(u"theirs/SKILL.md"_s)));

    install(standup, Target::claude, root.path());
    ASSERT_TRUE(QFile::link(folder(u"other"_s), folder(u"tavrik-standup/linked"_s)));
    EXPECT_TRUE(remove(standup, Target::claude, root.path()));
    EXPECT_FALSE(QFileInfo::exists(folder(u"tavrik-standup"_s)));
    EXPECT_EQ(bytes(folder(u"other/keep.txt"_s)), "keep");
}

TEST(MarketFrontMatter, ReadsOnlyAPlainNameFromTheFrontMatter)
{
    struct Case {
        QString text;
        std::optional<QString> name;
    };
    const QList<Case> cases{
        {u"---\nname: notes\n---"_s, u"notes"_s},
        {u"---\nname: \t notes \t\u00A0\n---\nbody"_s, u"notes"_s},
        {u"---\nname:notes\n  ---  \nname: later"_s, u"notes"_s}, // the closing line may carry blanks
        {u"---\nname: my notes\n---"_s, std::nullopt},
        {u"---\nname: notes.md\n---"_s, std::nullopt},
        {u"---\nname: \"notes\"\n---"_s, std::nullopt},
        {u"---\nname: a/b\n---"_s, std::nullopt},
        {u"---\n name: notes\n---"_s, std::nullopt},
        {u"---\ndescription: x\n\tname: notes\n---"_s, std::nullopt},
        {u"\n---\nname: notes\n---"_s, std::nullopt},
        {u"# notes\nname: notes"_s, std::nullopt},
        {u"---"_s, std::nullopt},
        {u"---\n"_s, std::nullopt},
        {u"---\n---\nname: notes"_s, std::nullopt},
        {u"---\nname: notes\nbody without an end"_s, u"notes"_s},
        {u"---\nname: first\nname: second\n---"_s, u"second"_s},
        {u"---\nname:\n---"_s, std::nullopt},
        {u"---\nname: \t\n---"_s, std::nullopt},
        {u"---\r\nname: notes\r\n---\r\n"_s, std::nullopt},
        {u"---\nname: notes\r\n---"_s, std::nullopt},
        {u"---\nnote\r\nname: notes\n---"_s, std::nullopt}, // the pair keeps "name:" off a line start
        {u"---\nname: a\n---\r\nname: b"_s, u"a"_s},
        {u"---\nname: заметки_дня\n---"_s, u"заметки_дня"_s},
        {u"---\nname: 日本語-メモ\n---"_s, u"日本語-メモ"_s},
        {u"---\nname: café-e\u0301\n---"_s, u"café-e\u0301"_s},
        {u"---\nname: 𝒜lpha2\n---"_s, u"𝒜lpha2"_s},
        {u"---\nname: -\u0301\n---"_s, std::nullopt},
        {u"---\nname: smile😀\n---"_s, std::nullopt},
        // A Sharada prefix letter clusters with what follows, yet a space or "/" stays out of a name.
        {u"---\nname: a\U000111C2\u00A0b\n---"_s, std::nullopt},
        {u"---\nname: a\U000111C2/b\n---"_s, std::nullopt},
        {u"---\nname: a\U000111C2b\n---"_s, u"a\U000111C2b"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontMatter(c.text), c.name) << c.text.toStdString();
}

TEST_F(MarketFolder, InstallFileWritesTheTextUnchangedUnderItsName)
{
    const QString text = u"---\nname: my-notes\ndescription: \"mine\"\n---\n\nNo final line break é"_s;
    put(folder(u"my-notes/SKILL.md"_s), "older");
    EXPECT_EQ(installFile(text, Target::codex, root.path()), u"my-notes"_s);
    EXPECT_EQ(bytes(folder(u"my-notes/SKILL.md"_s)), text.toUtf8());

    EXPECT_THROW(installFile(u"---\nname: no good\n---"_s, Target::codex, root.path()), NotASkillError);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"my-notes"_s});
    try {
        installFile(u"plain text"_s, Target::codex, root.path());
        ADD_FAILURE() << "not a skill was installed";
    } catch (const NotASkillError& error) {
        EXPECT_FALSE(error.sentence().isEmpty());
    }
}

TEST_F(MarketFolder, AnImportNamedLikeAMarketFolderTakesItsPlace)
{
    install(standup, Target::claude, root.path());
    const QString imported = u"---\nname: tavrik-standup\n---\nMine now."_s;
    EXPECT_EQ(installFile(imported, Target::claude, root.path()), u"tavrik-standup"_s);
    EXPECT_EQ(bytes(skillFile(standup)), imported.toUtf8());
    EXPECT_TRUE(isInstalled(standup, Target::claude, root.path()));
    EXPECT_FALSE(remove(standup, Target::claude, root.path()));

    installFile(imported + u"\ntavrik-market: standup"_s, Target::claude, root.path());
    EXPECT_TRUE(remove(standup, Target::claude, root.path()));
    EXPECT_FALSE(QFileInfo::exists(folder(u"tavrik-standup"_s)));
}

} // namespace
} // namespace tavrik
