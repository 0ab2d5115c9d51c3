// The skills market page and its two sheets offscreen, over a real store and
// a temporary home folder. With TAVRIK_WRITE_REFERENCE=1 it also writes their
// pictures, light and dark, to tests/ui/reference/skills/ for review.
#include "ui/skills/SkillsMarketPageModel.h"

#include "database/DatabaseFixture.h"
#include "database/SkillStore.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/skills/SkillDetail.h"
#include "ui/skills/SkillImportPreview.h"

#include <QDir>
#include <QFile>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_SkillsPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class SkillsMarketPageViewTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        ASSERT_TRUE(m_home.isValid());
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        m_shared = std::shared_ptr<Database>(&db(), [](Database*) {});
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    void show(bool connected = true)
    {
        SkillsMarketPageModel::Services services;
        services.database = [this] { return m_shared; };
        services.homePath = m_home.path();
        services.claudeRegistered = [connected] { return connected; };
        services.codexRegistered = [] { return false; };
        services.background = [](std::function<void()> work) { work(); };
        services.pickFile = [this] { return std::optional<QString>(m_home.filePath(u"SKILL.md"_s)); };
        services.openURL = [this](const QUrl& url) { m_opened.append(url); };
        services.galleryURL = u"https://gallery.example/skills/submit"_s;
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.timeZone = QTimeZone::utc();
        m_model = std::make_unique<SkillsMarketPageModel>(std::move(services));
        m_view = test::createView(m_engine, "import Tavrik.Skills\nSkillsMarketPage {}",
                                  {{u"model"_s, QVariant::fromValue<QObject*>(m_model.get())}});
        ASSERT_TRUE(m_view);
        m_window.resize(980, 900);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setSize(m_window.size());
        m_window.show();
        test::settle(); // appearing refreshes
    }

    void installByHand(const QString& tool, const QString& id)
    {
        const QString folder = m_home.filePath(tool + u"/skills/tavrik-"_s + id);
        QDir().mkpath(folder);
        QFile file(folder + u"/SKILL.md"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    void pressEscape()
    {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_window, &escape);
    }

    QQuickItem* visible(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    QList<QQuickItem*> allVisible(const char* name) const { return test::findAllVisible(m_window.contentItem(), name); }

    QTemporaryDir m_home;
    std::shared_ptr<Database> m_shared;
    QList<QUrl> m_opened;
    std::unique_ptr<SkillsMarketPageModel> m_model;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(SkillsMarketPageViewTest, DiscoverShowsBothGridsAndFilters)
{
    installByHand(u".codex"_s, u"start-on-project"_s);
    installByHand(u".claude"_s, u"summarize-meeting"_s);
    installByHand(u".codex"_s, u"summarize-meeting"_s);
    installByHand(u".claude"_s, u"standup"_s);
    show(false);
    EXPECT_EQ(allVisible("marketOfficialCard").size(), 6);
    EXPECT_EQ(allVisible("marketMoreCard").size(), 9);
    EXPECT_EQ(allVisible("marketBanner").size(), 6); // official cards only
    EXPECT_EQ(allVisible("marketBadge").size(), 3);
    // Beside their commands the names read whole, on a second line where needed.
    int twoLines = 0;
    for (QQuickItem* name : allVisible("marketName")) {
        EXPECT_FALSE(name->property("truncated").toBool()) << name->property("text").toString().toStdString();
        twoLines += name->property("lineCount").toInt() == 2;
    }
    EXPECT_GT(twoLines, 0) << "\"Start on this project\" does not fit one line beside its command";
    ASSERT_TRUE(visible("marketNotConnected"));
    ASSERT_TRUE(visible("marketSubmit"));
    test::pressAndRelease(m_window, *visible("marketSubmit"));
    EXPECT_EQ(m_opened, (QList<QUrl>{QUrl(u"https://gallery.example/skills/submit"_s)}));
    test::writeReference(m_window, "skills", "market-discover");

    // Narrower: official cards still three to a row (230 or wider), the
    // others two (280 or wider).
    m_window.resize(800, 900);
    m_view->setSize(m_window.size());
    ASSERT_TRUE(test::waitFor([&] {
        const QList<QQuickItem*> more = allVisible("marketMoreCard");
        return more[1]->y() < more[2]->y();
    }));
    const QList<QQuickItem*> official = allVisible("marketOfficialCard");
    EXPECT_EQ(official[0]->y(), official[2]->y());
    EXPECT_LT(official[2]->y(), official[3]->y());
    EXPECT_EQ(allVisible("marketMoreCard")[0]->y(), allVisible("marketMoreCard")[1]->y());

    // A chip filters; pressing it again keeps it; "All" brings every card back.
    test::pressAndRelease(m_window, *visible("marketChipDev"));
    test::pressAndRelease(m_window, *visible("marketChipDev"));
    ASSERT_TRUE(test::waitFor([&] { return allVisible("marketMoreCard").size() == 2; }));
    EXPECT_EQ(allVisible("marketOfficialCard").size(), 2);
    m_model->setQuery(u"zebra"_s);
    ASSERT_TRUE(test::waitFor([&] { return visible("marketNoMatch") != nullptr; }));
    EXPECT_FALSE(visible("marketOfficialHeader"));
    EXPECT_FALSE(visible("marketMoreHeader"));
    m_model->setQuery({});
    test::pressAndRelease(m_window, *visible("marketChipAll"));
    ASSERT_TRUE(test::waitFor([&] { return allVisible("marketMoreCard").size() == 9; }));
}

TEST_F(SkillsMarketPageViewTest, ACardOpensItsDetailAndEscapeClosesIt)
{
    show();
    EXPECT_FALSE(visible("marketNotConnected"));
    test::pressAndRelease(m_window, *allVisible("marketOfficialCard").at(3));
    ASSERT_TRUE(test::waitFor([&] { return visible("detailMarkdown") != nullptr; }));
    EXPECT_EQ(visible("detailTitle")->property("text").toString(), u"Summarize meeting"_s);
    EXPECT_EQ(visible("detailMarkdown")->property("text").toString(), m_model->detail()->markdown());

    // Installing keeps the sheet up with the new label, and says so on the page.
    test::pressAndRelease(m_window, *allVisible("detailToggle").at(0));
    ASSERT_TRUE(test::waitFor([&] { return allVisible("detailToggle").at(0)->property("text") == u"Remove from Claude Code"_s; }));
    EXPECT_EQ(visible("marketMessage")->property("text").toString(),
              u"/summarize-meeting is installed in Claude Code. Start a new session there to use it."_s);
    test::writeReference(m_window, "skills", "market-detail");

    pressEscape();
    ASSERT_TRUE(test::waitFor([&] { return !m_model->detail()->isOpen(); }));
    EXPECT_EQ(allVisible("marketBadge").size(), 1);
}

TEST_F(SkillsMarketPageViewTest, MineListsOwnSkillsWithAButtonPerTool)
{
    SkillRecord own{std::nullopt,
                    u"Release a build"_s,
                    u"Tag, build and upload a release from the terminal."_s,
                    u"## Steps\n1. make release\n"_s,
                    u"kitty"_s,
                    at(-60),
                    at(0),
                    at(0),
                    at(0)};
    db().skills().saveSkill(own);
    show();
    test::pressAndRelease(m_window, *visible("marketTabMine"));
    ASSERT_TRUE(test::waitFor([&] { return visible("marketOwnSkill") != nullptr; }));
    EXPECT_FALSE(visible("marketFilters"));
    EXPECT_EQ(visible("marketMineCount")->property("text").toString(), u"1"_s);

    const QList<QQuickItem*> buttons = allVisible("marketOwnTo");
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[1]->property("text").toString(), u"To Codex"_s);
    test::pressAndRelease(m_window, *buttons[1]);
    ASSERT_TRUE(test::waitFor([&] { return visible("marketMessage") != nullptr; }));
    EXPECT_EQ(visible("marketMessage")->property("text").toString(), u"\"Release a build\" is in Codex's skills."_s);
    EXPECT_TRUE(QFile::exists(m_home.filePath(u".codex/skills/release-a-build/SKILL.md"_s)));
    test::writeReference(m_window, "skills", "market-mine");

    db().skills().deleteSkill(*db().skills().skills().front().id);
    m_model->refresh();
    ASSERT_TRUE(test::waitFor([&] { return visible("marketNoOwnSkills") != nullptr; }));
    EXPECT_EQ(visible("marketMineCount")->property("text").toString(), u"0"_s);
}

TEST_F(SkillsMarketPageViewTest, AnImportedFileIsPreviewedBeforeItsInstalled)
{
    QFile file(m_home.filePath(u"SKILL.md"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("---\nname: tidy-downloads\ndescription: Sorts the downloads folder.\n---\n\n# Tidy downloads\n\n"
               "## Steps\n1. List the files in ~/Downloads older than a week.\n2. Move installers to the bin, keep the rest.\n");
    file.close();
    show();
    test::pressAndRelease(m_window, *visible("marketImport"));
    ASSERT_TRUE(test::waitFor([&] { return visible("importMarkdown") != nullptr; }));
    EXPECT_EQ(visible("importTitle")->property("text").toString(), u"Install tidy-downloads?"_s);
    test::writeReference(m_window, "skills", "market-import");

    pressEscape();
    ASSERT_TRUE(test::waitFor([&] { return !m_model->importPreview()->isOpen(); }));
    EXPECT_FALSE(visible("marketMessage"));

    test::pressAndRelease(m_window, *visible("marketImport"));
    ASSERT_TRUE(test::waitFor([&] { return visible("importInstall") != nullptr; }));
    test::pressAndRelease(m_window, *allVisible("importInstall").at(0));
    ASSERT_TRUE(test::waitFor([&] { return !m_model->importPreview()->isOpen(); }));
    EXPECT_EQ(visible("marketMessage")->property("text").toString(), u"tidy-downloads is installed in Claude Code."_s);
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
