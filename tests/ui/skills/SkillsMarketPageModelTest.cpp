// The skills market page's model over a real encrypted store, installing
// into the tools' folders under a temporary home folder.
#include "ui/skills/SkillsMarketPageModel.h"

#include "database/DatabaseFixture.h"
#include "database/SkillStore.h"
#include "support/HeldWork.h"
#include "ui/skills/SkillDetail.h"
#include "ui/skills/SkillImportPreview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using skillsmarket::MarketSkill;
using skillsmarket::Target;

class SkillsMarketPageModelTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_shared = std::shared_ptr<Database>(&db(), [](Database*) {});
    }

    std::unique_ptr<SkillsMarketPageModel> makePage()
    {
        SkillsMarketPageModel::Services services;
        services.database = [this] { return m_open ? m_shared : nullptr; };
        services.homePath = m_home.path();
        services.claudeRegistered = [this] {
            ++m_claudeChecks;
            return m_claude;
        };
        services.codexRegistered = [this] {
            ++m_codexChecks;
            return m_codex;
        };
        services.background = m_background;
        services.pickFile = [this] { return m_picked; };
        services.openURL = [this](const QUrl& url) { m_opened.append(url); };
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.timeZone = QTimeZone::utc();
        return std::make_unique<SkillsMarketPageModel>(std::move(services));
    }

    std::unique_ptr<SkillsMarketPageModel> shownPage()
    {
        auto page = makePage();
        page->refresh();
        land();
        return page;
    }

    // The registration check lands through the event loop, as in the application.
    static void land()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    static const MarketSkill& skill(const QString& id)
    {
        for (const MarketSkill& skill : skillsmarket::catalogue())
            if (skill.id == id)
                return skill;
        ADD_FAILURE() << "no market skill " << id.toStdString();
        return skillsmarket::catalogue().front();
    }

    QString file(const QString& tool, const QString& folder) const
    {
        return m_home.filePath(tool + u"/skills/"_s + folder + u"/SKILL.md"_s);
    }

    static QString read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString picked(const QByteArray& bytes)
    {
        const QString path = m_home.filePath(u"picked/SKILL.md"_s);
        write(path, bytes);
        m_picked = path;
        return path;
    }

    static QStringList shown(const MarketSkillListModel& list, int role = MarketSkillListModel::NameRole)
    {
        QStringList values;
        for (int row = 0; row < list.rowCount(); ++row)
            values << list.data(list.index(row), role).toString();
        return values;
    }

    static QString badgeOf(const SkillsMarketPageModel& page, const QString& id)
    {
        for (const MarketSkillListModel* list : {page.official(), page.more()})
            for (int row = 0; row < list->rowCount(); ++row)
                if (list->data(list->index(row), MarketSkillListModel::IdRole) == id)
                    return list->data(list->index(row), MarketSkillListModel::BadgeRole).toString();
        ADD_FAILURE() << "not listed: " << id.toStdString();
        return {};
    }

    void storeOwn(const QString& name)
    {
        SkillRecord own;
        own.name = name;
        own.description = u"Tag, build and upload a release."_s;
        own.body = u"## Steps\n1. make release\n"_s;
        own.apps = u"kitty"_s;
        own.sourceStart = at(-60);
        own.sourceEnd = at(0);
        own.createdAt = at(0);
        own.updatedAt = at(0);
        db().skills().saveSkill(own);
    }

    QTemporaryDir m_home;
    std::shared_ptr<Database> m_shared;
    bool m_open = true;
    bool m_claude = true;
    bool m_codex = false;
    int m_claudeChecks = 0;
    int m_codexChecks = 0;
    std::optional<QString> m_picked;
    std::function<void(std::function<void()>)> m_background = [](std::function<void()> work) { work(); };
    QList<QUrl> m_opened;
};

TEST_F(SkillsMarketPageModelTest, SearchAndCategoryPickTheCardsInCatalogueOrder)
{
    auto page = makePage();
    EXPECT_EQ(page->official()->rowCount(), 6);
    EXPECT_EQ(page->more()->rowCount(), 9);
    EXPECT_EQ(shown(*page->official(), MarketSkillListModel::BannerRole).value(1), u"/s"_s);
    EXPECT_EQ(page->official()->data(page->official()->index(1), MarketSkillListModel::TintRole).toInt(), 2); // dev

    const struct {
        QString query;
        int category; // -1: all
        QStringList names;
    } cases[] = {
        // Of "Search my documents" only its command holds the word; "Debug
        // with my screen" has it in its summary.
        {u"docs"_s, -1, {u"Debug with my screen"_s, u"Search my documents"_s}},
        {u"DOCS"_s, -1, {u"Debug with my screen"_s, u"Search my documents"_s}},
        {u"/docs"_s, -1, {u"Search my documents"_s}},
        {u"MEETING"_s, -1, {u"Distill my day"_s, u"Summarize meeting"_s, u"Weekly review"_s, u"Follow-up email"_s, u"Meeting prep"_s}},
        // Not trimmed: "Distill my day" holds no "day" followed by a blank.
        {u"day "_s, -1, {u"Daily standup"_s, u"Where did my time go"_s}},
        {u"screen"_s, 4, {u"Check my work on screen"_s, u"Debug with my screen"_s, u"PR description"_s}},
        {u""_s, 1, {u"Summarize meeting"_s, u"Meeting prep"_s}},
        // Accents are not dropped.
        {u"distíll"_s, -1, {}},
        {u"nothing like this"_s, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        page->setCategory(c.category);
        page->setQuery(c.query);
        EXPECT_EQ(shown(*page->official()) + shown(*page->more()), c.names);
        EXPECT_EQ(page->nothingMatches(), c.names.isEmpty());
    }
}

TEST_F(SkillsMarketPageModelTest, MatchingFollowsTheUsersLocaleAndCanonicalForms)
{
    SkillsMarketPageModel::Services services;
    services.locale = QLocale(QLocale::Turkish, QLocale::Turkey);
    SkillsMarketPageModel turkish(services);
    MarketSkill skill = skillsmarket::catalogue().front();
    skill.name = u"İzmir"_s;
    skill.summary = u"Caf\u00e9 notes"_s;
    skill.command = u"/notes"_s;

    const struct {
        QString query;
        bool matches;
    } cases[] = {
        {u"izmir"_s, true}, // a dotted capital I lower-cases to a plain i in Turkish
        {u"IZMIR"_s, false}, // and a plain capital I to a dotless ı
        {u"CAFE\u0301"_s, true}, // a decomposed é is the same character
        {u"cafe"_s, false}, // accents are kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        turkish.setQuery(c.query);
        EXPECT_EQ(turkish.matches(skill), c.matches);
    }
}

TEST_F(SkillsMarketPageModelTest, RefreshFindsInstallsAndOwnSkills)
{
    write(file(u".codex"_s, u"tavrik-find"_s), "by hand");
    write(file(u".claude"_s, u"tavrik-distill-day"_s), "by hand");
    write(file(u".codex"_s, u"tavrik-distill-day"_s), "by hand");
    storeOwn(u"Release a build"_s);
    auto page = makePage();
    EXPECT_EQ(page->mineCount(), 0);

    page->refresh();
    EXPECT_EQ(badgeOf(*page, u"find"_s), u"In Codex"_s);
    EXPECT_EQ(badgeOf(*page, u"distill-day"_s), u"In Claude Code, Codex"_s);
    EXPECT_EQ(badgeOf(*page, u"weekly-review"_s), QString());
    EXPECT_EQ(page->installed().size(), 15); // an empty set included
    EXPECT_EQ(page->mineCount(), 1);

    // Without a store Mine empties, quietly.
    m_open = false;
    page->refresh();
    EXPECT_EQ(page->mineCount(), 0);
    EXPECT_FALSE(page->hasMessage());
}

TEST_F(SkillsMarketPageModelTest, ToggleInstallsOrRemovesByTheLastRefresh)
{
    auto page = shownPage();
    const MarketSkill& docs = skill(u"search-docs"_s);

    page->toggle(docs, Target::claude);
    EXPECT_EQ(page->message(), u"/docs is installed in Claude Code. Start a new session there to use it."_s);
    EXPECT_EQ(read(file(u".claude"_s, u"tavrik-search-docs"_s)), docs.markdown());
    EXPECT_EQ(badgeOf(*page, docs.id), u"In Claude Code"_s);

    page->toggle(docs, Target::claude);
    EXPECT_EQ(page->message(), u"Removed /docs from Claude Code."_s);
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(u".claude/skills/tavrik-search-docs"_s)));
    EXPECT_EQ(badgeOf(*page, docs.id), QString());

    // Deleted since the last look: nothing to remove, and the message says so.
    page->toggle(docs, Target::codex);
    ASSERT_TRUE(QDir(m_home.filePath(u".codex/skills/tavrik-search-docs"_s)).removeRecursively());
    page->toggle(docs, Target::codex);
    EXPECT_EQ(page->message(), u"Nothing was removed: Codex has no copy of /docs written by Tavrik."_s);
    EXPECT_EQ(badgeOf(*page, docs.id), QString());

    // A file the market did not write stays, and still counts as installed.
    write(file(u".codex"_s, u"tavrik-find"_s), "---\nname: mine\n---\n");
    page->refresh();
    page->toggle(skill(u"find"_s), Target::codex);
    EXPECT_EQ(page->message(), u"Nothing was removed: Codex has no copy of /find written by Tavrik."_s);
    EXPECT_EQ(badgeOf(*page, u"find"_s), u"In Codex"_s);

    // Found since the last look: the press installs over it.
    write(file(u".claude"_s, u"tavrik-standup"_s), "by hand");
    page->toggle(skill(u"standup"_s), Target::claude);
    EXPECT_EQ(page->message(), u"/standup is installed in Claude Code. Start a new session there to use it."_s);
    EXPECT_EQ(read(file(u".claude"_s, u"tavrik-standup"_s)), skill(u"standup"_s).markdown());
}

TEST_F(SkillsMarketPageModelTest, AFailedToggleSaysWhichToolAndStillRefreshes)
{
    auto page = shownPage();
    write(m_home.filePath(u".codex"_s), "a file where the folder goes");
    write(file(u".claude"_s, u"tavrik-find"_s), "by hand");

    page->toggle(skill(u"find"_s), Target::codex);
    EXPECT_TRUE(page->message().startsWith(u"Could not change Codex's skills: "_s)) << page->message().toStdString();
    EXPECT_GT(page->message().size(), u"Could not change Codex's skills: "_s.size());
    EXPECT_EQ(badgeOf(*page, u"find"_s), u"In Claude Code"_s);
}

TEST_F(SkillsMarketPageModelTest, OwnSkillsAreWrittenUnderTheirSlugEachPress)
{
    storeOwn(u"Release a build"_s);
    auto page = shownPage();
    const MarketInstalls before = page->installed();

    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        page->installOwn(0, 1);
        EXPECT_EQ(page->message(), u"\"Release a build\" is in Codex's skills."_s);
        const QString written = read(file(u".codex"_s, u"release-a-build"_s));
        EXPECT_TRUE(written.contains(u"make release"_s));
        EXPECT_TRUE(QFile::remove(file(u".codex"_s, u"release-a-build"_s)));
    }
    EXPECT_EQ(page->installed(), before);

    write(m_home.filePath(u".claude"_s), "a file where the folder goes");
    page->installOwn(0, 0);
    EXPECT_TRUE(page->message().startsWith(u"Could not write the skill: "_s)) << page->message().toStdString();
}

TEST_F(SkillsMarketPageModelTest, OwnSkillsOfOneNameAreWrittenToFoldersOfTheirOwn)
{
    storeOwn(u"Release a build"_s);
    storeOwn(u"Release a build"_s);
    auto page = shownPage();
    page->installOwn(0, 1);
    page->installOwn(1, 1);
    EXPECT_TRUE(QFile::exists(file(u".codex"_s, u"release-a-build"_s)));
    EXPECT_TRUE(read(file(u".codex"_s, u"release-a-build-2"_s)).startsWith(u"---\nname: release-a-build-2\n"_s));
}

TEST_F(SkillsMarketPageModelTest, ImportChecksTheFileBeforeThePreview)
{
    const QByteArray head = "---\nname: big\n---\n";
    const struct {
        const char* what;
        QByteArray bytes;
        bool previewed;
        QString message;
    } cases[] = {
        {"199,999 characters", head + QByteArray(199999 - head.size(), 'a'), true, {}},
        {"200,000 characters", head + QByteArray(200000 - head.size(), 'a'), false, {}},
        // Two code points, one character each: the limit counts what a reader sees.
        {"combining marks", head + QByteArray("e\xcc\x81").repeated((199999 - head.size())), true, {}},
        {"Latin-1", "---\nname: caf\xe9\n---\n", false, {}},
        {"a blank in the name", "---\nname: my skill\n---\n", false, SkillsMarketPageModel::kNotASkill},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = makePage();
        picked(c.bytes);
        page->importSkill();
        land();
        EXPECT_EQ(page->importPreview()->isOpen(), c.previewed);
        EXPECT_EQ(page->message(), c.message);
        if (c.previewed) {
            EXPECT_EQ(page->importPreview()->markdown().toUtf8(), c.bytes);
        }
    }

    // A cancelled panel does nothing.
    auto page = makePage();
    m_picked.reset();
    page->importSkill();
    land();
    EXPECT_FALSE(page->importPreview()->isOpen());
    EXPECT_FALSE(page->hasMessage());
}

TEST_F(SkillsMarketPageModelTest, TheChosenFileIsReadOffTheMainThread)
{
    test::HeldWork work;
    m_background = work.runner();
    auto page = makePage();
    picked("---\nname: tidy-up\n---\n");
    page->importSkill();
    // Nothing was read yet: the read waits on the pool.
    EXPECT_EQ(work.size(), 1u);
    EXPECT_FALSE(page->importPreview()->isOpen());
    work.run();
    EXPECT_TRUE(page->importPreview()->isOpen());
    EXPECT_EQ(page->importPreview()->title(), u"Install tidy-up?"_s);
}

TEST_F(SkillsMarketPageModelTest, AnImportedFileIsInstalledAsReadAndThePreviewCloses)
{
    auto page = shownPage();
    page->toggle(skill(u"find"_s), Target::claude);
    const QString earlier = page->message();
    picked("---\nname:\t tidy-up \ndescription: Sorts things.\n---\n\n# Tidy up\n");
    page->importSkill();
    land();
    ASSERT_TRUE(page->importPreview()->isOpen());
    EXPECT_EQ(page->importPreview()->title(), u"Install tidy-up?"_s);
    EXPECT_EQ(page->message(), earlier); // untouched while the sheet is up

    page->importPreview()->install(1);
    EXPECT_EQ(page->message(), u"tidy-up is installed in Codex."_s);
    EXPECT_EQ(read(file(u".codex"_s, u"tidy-up"_s)), u"---\nname:\t tidy-up \ndescription: Sorts things.\n---\n\n# Tidy up\n"_s);
    EXPECT_FALSE(page->importPreview()->isOpen());

    // A refused folder shows only the short sentence, and still closes.
    write(m_home.filePath(u".claude/skills/tidy-up"_s), "a file where the folder goes");
    page->importSkill();
    land();
    page->importPreview()->install(0);
    EXPECT_EQ(page->message(), SkillsMarketPageModel::kCouldNotInstall);
    EXPECT_FALSE(page->importPreview()->isOpen());

    // Cancel drops it without a word.
    page->importSkill();
    land();
    page->importPreview()->cancel();
    EXPECT_FALSE(page->importPreview()->isOpen());
    EXPECT_EQ(page->message(), SkillsMarketPageModel::kCouldNotInstall);
}

TEST_F(SkillsMarketPageModelTest, EitherRegisteredToolHidesTheNotice)
{
    const struct {
        bool claude;
        bool codex;
        bool connected;
        int codexChecks;
    } cases[] = {
        {true, false, true, 0}, // Codex's configuration is not read
        {false, true, true, 1},
        {false, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.claude << c.codex);
        m_claude = c.claude;
        m_codex = c.codex;
        m_codexChecks = 0;
        auto page = makePage();
        EXPECT_TRUE(page->toolConnected()); // until the check lands
        page->refresh();
        land();
        EXPECT_EQ(page->toolConnected(), c.connected);
        EXPECT_EQ(m_codexChecks, c.codexChecks);
    }
}

TEST_F(SkillsMarketPageModelTest, DetailSheetFollowsTheInstalls)
{
    auto page = shownPage();
    page->open(u"summarize-meeting"_s);
    SkillDetail& detail = *page->detail();
    ASSERT_TRUE(detail.isOpen());
    EXPECT_EQ(detail.title(), u"Summarize meeting"_s);
    EXPECT_EQ(detail.subtitle(), u"/summarize-meeting · Meetings · Official"_s);
    EXPECT_EQ(detail.footer(), u"Installs as ~/.claude/skills/tavrik-summarize-meeting/SKILL.md (Codex: ~/.codex/skills/…)."_s);
    EXPECT_EQ(detail.buttonLabels(), (QStringList{u"Install in Claude Code"_s, u"Install in Codex"_s}));
    EXPECT_EQ(detail.buttonVariants(), (QList<int>{SkillDetail::Secondary, SkillDetail::Primary}));

    // Toggling keeps the sheet open; the buttons follow the new state, and
    // the text shown is the file written.
    detail.toggle(0);
    ASSERT_TRUE(detail.isOpen());
    EXPECT_EQ(detail.buttonLabels(), (QStringList{u"Remove from Claude Code"_s, u"Install in Codex"_s}));
    EXPECT_EQ(detail.buttonVariants(), (QList<int>{SkillDetail::Quiet, SkillDetail::Primary}));
    EXPECT_EQ(read(file(u".claude"_s, u"tavrik-summarize-meeting"_s)), detail.markdown());
    detail.toggle(1);
    EXPECT_EQ(detail.buttonVariants(), (QList<int>{SkillDetail::Quiet, SkillDetail::Quiet}));

    detail.close();
    EXPECT_FALSE(detail.isOpen());

    page->open(u"find"_s);
    EXPECT_EQ(detail.subtitle(), u"/find · Research"_s);
}

TEST_F(SkillsMarketPageModelTest, SubmitOpensTheGalleryOnlyWhereThereIsOne)
{
    SkillsMarketPageModel::Services services;
    services.galleryURL = u"https://gallery.example/skills/submit"_s;
    services.openURL = [this](const QUrl& url) { m_opened.append(url); };
    SkillsMarketPageModel page(services);
    ASSERT_TRUE(page.canSubmit());
    EXPECT_EQ(page.submitTip(), u"Share a skill in the gallery on gallery.example (opens your browser)"_s);
    page.submit();
    EXPECT_EQ(m_opened, (QList<QUrl>{QUrl(u"https://gallery.example/skills/submit"_s)}));

    // No way to open it, or no gallery in this build: no button.
    services.openURL = nullptr;
    EXPECT_FALSE(SkillsMarketPageModel(services).canSubmit());
    EXPECT_FALSE(SkillsMarketPageModel(services).canImport());
    if (skillsmarket::galleryURL().isEmpty()) {
        EXPECT_FALSE(makePage()->canSubmit());
    }
}

} // namespace
} // namespace tavrik
