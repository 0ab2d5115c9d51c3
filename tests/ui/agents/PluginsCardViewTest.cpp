// The plugins card and its review sheet offscreen, over real plugin folders
// and approvals in a temporary folder. With TAVRIK_WRITE_REFERENCE=1 it also
// writes their pictures, light and dark, to tests/ui/reference/agents/.
#include "ui/agents/PluginsCardModel.h"

#include "agents/Plugins.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_AgentsPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

const QByteArray kScript = "#!/bin/sh\n# Posts the agent's output to the team channel.\nbody=$(cat)\n"
                           "curl -s -X POST -H 'Content-Type: application/json' \\\n  --data \"$body\" \"$CHAT_HOOK\"\necho posted\n";

class PluginsCardViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(u"plugins"_s);
        Plugins::setFolder(m_folder);
        m_approvals = std::make_unique<PluginApprovals>(m_dir.filePath(u"Tavrik.ini"_s));
        PluginsCardModel::Services services;
        services.approvals = m_approvals.get();
        services.chooseFolder = [] { return std::optional<QString>(); };
        services.openURL = [](const QUrl&) {};
        services.openFolder = [](const QString&) {};
        services.reveal = [](const QString&) {};
        services.background = [](std::function<void()> work) { work(); };
        m_model = std::make_unique<PluginsCardModel>(std::move(services));
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
        Plugins::setFolder(std::nullopt);
    }

    void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    void addPlugin(const QString& slug, const QString& name, const QString& description, const QByteArray& program = kScript)
    {
        QString manifest = u"---\nname: "_s + name + u"\nrun: post.sh\ntimeout: 20\n"_s;
        if (!description.isEmpty())
            manifest += u"description: "_s + description + u'\n';
        write(m_folder + u'/' + slug + u"/plugin.md"_s, (manifest + u"---\n"_s).toUtf8());
        write(m_folder + u'/' + slug + u"/post.sh"_s, program);
    }

    void approve(const QString& slug) { Plugins::approve(*Plugins::plugin(slug), *m_approvals); }

    void show(QSize size = {680, 460})
    {
        m_view = test::createView(m_engine, "import Tavrik.Agents\nPluginsCard {}",
                                  {{u"model"_s, QVariant::fromValue<QObject*>(m_model.get())}});
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition({20, 20});
        m_view->setWidth(size.width() - 40);
        m_window.show();
        test::settle(); // appearing reloads
    }

    QList<QQuickItem*> all(const char* name) const { return test::findAllVisible(m_window.contentItem(), name); }
    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    static QQuickItem* findIn(QQuickItem* root, const char* name) { return test::findVisible(root, name); }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    // The More menu's visible items of a row, by object name; the menu is
    // closed again.
    QStringList menuItems(QQuickItem* row)
    {
        click(findIn(row, "moreMenu"));
        QStringList names;
        for (const char* name : {"revealItem", "reviewItem", "revokeItem", "trashItem"}) {
            if (find(name))
                names << QLatin1String(name);
        }
        QTest::keyClick(&m_window, Qt::Key_Escape);
        test::settle();
        return names;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<PluginApprovals> m_approvals;
    std::unique_ptr<PluginsCardModel> m_model;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(PluginsCardViewTest, WithoutPluginsShowsTheEmptyTextAndWithOnlyProblemsTheirRows)
{
    show(); // the plugins folder does not exist yet
    EXPECT_TRUE(find("pluginsIntroduction"));
    EXPECT_TRUE(find("pluginsEmpty"));
    EXPECT_FALSE(find("pluginList"));
    EXPECT_FALSE(find("pluginsMessage"));
    for (const char* button : {"installButton", "openFolderButton", "reloadButton"})
        EXPECT_TRUE(find(button)) << button;
    EXPECT_EQ(find("galleryButton") != nullptr, !Plugins::galleryURL().isEmpty()) << "hidden while the build names no gallery";
    test::writeReference(m_window, "agents", "plugins-empty");

    write(m_folder + u"/my tool/plugin.md"_s, "---\nrun: x.sh\n---\n");
    click(find("reloadButton"));
    ASSERT_EQ(all("problemRow").size(), 1);
    EXPECT_FALSE(find("pluginsEmpty"));
    QQuickItem* problem = all("problemRow").front();
    EXPECT_EQ(findIn(problem, "approvalBadge")->property("text").toString(), u"Cannot load"_s);
    for (const char* action : {"testButton", "reviewButton", "moreMenu"})
        EXPECT_FALSE(findIn(problem, action)) << action;
}

TEST_F(PluginsCardViewTest, EachRowOffersWhatItsApprovalAllows)
{
    addPlugin(u"archive"_s, u"Archive to notes"_s, {});
    addPlugin(u"post-chat"_s, u"Post to chat"_s, u"Posts the output to the team channel"_s);
    addPlugin(u"speak"_s, u"Speak aloud"_s, u"Reads the output with the system voice"_s);
    approve(u"post-chat"_s);
    approve(u"speak"_s);
    write(m_folder + u"/speak/post.sh"_s, kScript + "say done\n");
    write(m_folder + u"/-broken/plugin.md"_s, "---\nrun: x.sh\n---\n");
    show();

    const QList<QQuickItem*> rows = all("pluginRow");
    ASSERT_EQ(rows.size(), 3);
    ASSERT_EQ(all("problemRow").size(), 1);
    struct Expected {
        const char* badge;
        bool test;
        QStringList menu;
    } const expected[] = {
        {"Needs approval", false, {u"revealItem"_s, u"reviewItem"_s, u"trashItem"_s}},
        {"Approved", true, {u"revealItem"_s, u"reviewItem"_s, u"revokeItem"_s, u"trashItem"_s}},
        {"Changed, approve again", false, {u"revealItem"_s, u"reviewItem"_s, u"trashItem"_s}},
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(findIn(rows[row], "approvalBadge")->property("text").toString(), QLatin1String(expected[row].badge));
        EXPECT_EQ(findIn(rows[row], "testButton") != nullptr, expected[row].test);
        EXPECT_EQ(findIn(rows[row], "reviewButton") != nullptr, !expected[row].test);
        EXPECT_EQ(menuItems(rows[row]), expected[row].menu);
    }

    click(findIn(rows[1], "testButton"));
    ASSERT_TRUE(test::waitFor([&] { return m_model->message() == u"Post to chat finished. It said: posted"_s; }));
    ASSERT_TRUE(find("pluginsMessage"));
    test::writeReference(m_window, "agents", "plugins");
}

TEST_F(PluginsCardViewTest, TheReviewSheetApprovesAndEscapeCancels)
{
    addPlugin(u"post-chat"_s, u"Post to chat"_s, u"Posts the output to the team channel"_s);
    show({680, 640});
    click(find("reviewButton"));
    ASSERT_TRUE(find("pluginReviewSheet") || find("reviewTitle"));
    EXPECT_EQ(find("reviewTitle")->property("text").toString(), u"Review Post to chat"_s);
    EXPECT_EQ(find("reviewCaption")->property("text").toString(), u"post.sh \u00b7 runs at most 20 s"_s);
    EXPECT_EQ(find("reviewSource")->property("text").toString(), QString::fromUtf8(kScript));
    QObject* sheet = m_view->findChild<QObject*>(u"pluginReviewSheet"_s);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->property("width").toInt(), 560);
    test::writeReference(m_window, "agents", "plugin-review");

    QTest::keyClick(&m_window, Qt::Key_Escape);
    test::settle();
    EXPECT_FALSE(find("reviewTitle"));
    EXPECT_FALSE(m_model->review()->isOpen());
    EXPECT_EQ(Plugins::approval(*Plugins::plugin(u"post-chat"_s), *m_approvals), Plugins::Approval::notApproved);

    click(find("reviewButton"));
    click(find("approveButton"));
    EXPECT_FALSE(find("reviewTitle"));
    ASSERT_TRUE(test::waitFor([&] { return find("testButton") != nullptr; })) << "the row shows Test once approved";
    EXPECT_FALSE(find("reviewButton"));
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
