// The AI tools, command-line and local API cards offscreen over their
// models: what each state shows and that the buttons reach the model. With
// TAVRIK_WRITE_REFERENCE=1 it writes their pictures, light and dark, to
// tests/ui/reference/connect/ for review.
#include "ui/connect/AIToolsCardModel.h"
#include "ui/connect/AdvancedConnectCardModel.h"
#include "ui/connect/CommandLineCardModel.h"

#include "ui/settings/CardTestSupport.h"
#include "ConnectTestSupport.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

class ConnectCardsViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    void show(const char* type, QObject* model, int height)
    {
        m_view =
            test::createView(m_engine, QByteArray("import Tavrik.Connect\n") + type + " {}", {{u"model"_s, QVariant::fromValue(model)}});
        ASSERT_TRUE(m_view);
        test::placeCard(m_window, *m_view, {680, height});
        test::settle();
    }

    QQuickItem* find(const char* name) { return test::findVisible(m_window.contentItem(), name); }
    QList<QQuickItem*> findAll(const char* name) { return test::findAllVisible(m_window.contentItem(), name); }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    void runJobs()
    {
        m_work.run();
        test::settle();
    }

    test::TemporaryHome m_dir;
    test::HeldWork m_work;
    ManualClock m_clock;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(ConnectCardsViewTest, AIToolsShowsEachToolAndDisablesEveryButtonWhileOneWorks)
{
    m_dir.write(u".codex/config.toml"_s, "[mcp_servers.tavrik]\ncommand = \"/x/tavrik-mcp\"\n");
    bool enabled = false;
    int port = 0;
    AIToolsCardModel::Services services;
    services.claude.fixedPaths = {m_dir.filePath(u"no-claude"_s)};
    services.bridgePath = u"/usr/lib/tavrik/tavrik-mcp"_s;
    services.localAPIEnabled = [&] { return enabled; };
    services.setLocalAPIEnabled = [&](bool on) { enabled = on; };
    services.localAPIPort = [&] { return port; };
    services.copyText = [](const QString&) {};
    services.clock = &m_clock;
    services.runner = m_work.runner();
    AIToolsCardModel model(std::move(services));

    show("AIToolsCard", &model, 590);
    runJobs(); // the refresh the card asks for when shown
    ASSERT_EQ(findAll("toolRow").size(), 5);
    EXPECT_FALSE(find("connectedBadge")) << "registered, but the API is off";
    EXPECT_EQ(find("apiStatus")->property("text").toString(), u"Off until a tool is connected"_s);
    EXPECT_FALSE(find("turnOffButton"));
    test::writeReference(m_window, "connect", "ai-tools-off");

    // Cursor's button: every tool button waits, the pressed one shows "…".
    click(test::findVisible(findAll("toolRow")[2], "toolButton"));
    ASSERT_EQ(m_work.size(), 1u);
    for (QQuickItem* row : findAll("toolRow"))
        EXPECT_FALSE(test::findVisible(row, "toolButton")->isEnabled());
    EXPECT_EQ(test::findVisible(findAll("toolRow")[2], "toolButton")->property("text").toString(), u"…"_s);
    runJobs();
    for (QQuickItem* row : findAll("toolRow"))
        EXPECT_TRUE(test::findVisible(row, "toolButton")->isEnabled());
    EXPECT_TRUE(enabled);
    EXPECT_EQ(find("toolsMessage")->property("text").toString(), u"Cursor is connected. Restart it once."_s);

    port = 17372;
    model.localAPIDidChange();
    test::settle();
    EXPECT_EQ(findAll("connectedBadge").size(), 2) << "Codex and Cursor";
    EXPECT_TRUE(find("listeningBadge"));
    EXPECT_EQ(find("apiStatus")->property("text").toString(), u"127.0.0.1:17372"_s);
    EXPECT_TRUE(find("turnOffButton"));
    test::writeReference(m_window, "connect", "ai-tools-listening");
}

TEST_F(ConnectCardsViewTest, CommandLineShowsWhereTheCommandIsLinked)
{
    const QString cli = m_dir.filePath(u"app/tavrik-cli"_s);
    CommandLineCardModel::Services services;
    services.cliPath = cli;
    services.home = m_dir.path();
    services.path = {m_dir.filePath(u".local/bin"_s)};
    services.copyText = [](const QString&) {};
    services.runner = [](std::function<void()> job) { job(); };
    bool apiEnabled = false;
    services.localAPIEnabled = [&] { return apiEnabled; };
    services.setLocalAPIEnabled = [&](bool on) { apiEnabled = on; };
    CommandLineCardModel model(services);

    show("CommandLineCard", &model, 300);
    EXPECT_FALSE(find("installedBadge"));
    // The note's "turn it on below" has its switch: the local API's own setting.
    ASSERT_TRUE(find("localAPISwitch"));
    EXPECT_FALSE(find("localAPISwitch")->property("checked").toBool());
    EXPECT_EQ(find("installButton")->property("text").toString(), u"Install"_s);
    test::writeReference(m_window, "connect", "command-line");
    click(find("localAPISwitch"));
    EXPECT_TRUE(apiEnabled);
    apiEnabled = false; // turned off elsewhere (the AI tools card)
    model.localAPIDidChange();
    test::settle();
    EXPECT_FALSE(find("localAPISwitch")->property("checked").toBool());

    click(find("installButton"));
    ASSERT_TRUE(test::waitFor([&] { return model.installed(); }));
    test::settle();
    EXPECT_TRUE(find("installedBadge"));
    EXPECT_EQ(find("installedPath")->property("text").toString(), u"~/.local/bin/tavrik"_s);
    EXPECT_EQ(find("installButton")->property("text").toString(), u"Reinstall"_s);
    EXPECT_EQ(find("commandMessage")->property("text").toString(), CommandLineCardModel::kInstalled);
    test::writeReference(m_window, "connect", "command-line-installed");
}

TEST_F(ConnectCardsViewTest, AdvancedOpensOnTheAddressAndTheStartError)
{
    bool enabled = false;
    int port = 0;
    std::optional<QString> error;
    int renewals = 0;
    AdvancedConnectCardModel::Services services;
    services.localAPIEnabled = [&] { return enabled; };
    services.localAPIPort = [&] { return port; };
    services.localAPIError = [&] { return error; };
    services.revealConfig = [] {};
    services.renewToken = [&] { ++renewals; };
    AdvancedConnectCardModel model(std::move(services));

    show("AdvancedConnectCard", &model, 420);
    EXPECT_FALSE(find("localAPIDetails"));
    test::writeReference(m_window, "connect", "advanced");

    click(find("disclosureRow"));
    ASSERT_TRUE(find("localAPIDetails"));
    EXPECT_EQ(find("apiAddress")->property("text").toString(), u"http://127.0.0.1:17370/v1"_s) << "the placeholder while off";
    EXPECT_FALSE(find("renewButton")->isEnabled());
    EXPECT_FALSE(find("revealButton")->isEnabled());
    EXPECT_FALSE(find("apiError"));

    // On, but no port was free.
    enabled = true;
    error = u"Could not open a port on 127.0.0.1."_s;
    model.localAPIDidChange();
    test::settle();
    EXPECT_EQ(find("apiError")->property("message").toString(), *error);
    test::writeReference(m_window, "connect", "advanced-open-error");

    error.reset();
    port = 17372;
    model.localAPIDidChange();
    test::settle();
    EXPECT_EQ(find("apiAddress")->property("text").toString(), u"http://127.0.0.1:17372/v1"_s);
    EXPECT_FALSE(find("apiError"));
    click(find("renewButton"));
    EXPECT_EQ(renewals, 1);

    click(find("disclosureRow"));
    EXPECT_FALSE(find("localAPIDetails"));
}

TEST_F(ConnectCardsViewTest, EveryOpeningShowsAFreshConsoleAndNoHookNoConsole)
{
    AdvancedConnectCardModel::Services services;
    services.localAPIEnabled = [] { return false; };
    services.localAPIPort = [] { return 0; };
    services.localAPIError = [] { return std::optional<QString>(); };
    services.makeConsole = [] { return new SqlConsoleModel(SqlConsoleModel::Services{}); };
    AdvancedConnectCardModel model(std::move(services));
    show("AdvancedConnectCard", &model, 900);
    EXPECT_EQ(model.console(), nullptr);

    click(find("disclosureRow"));
    ASSERT_TRUE(model.console());
    QQuickItem* console = find("sqlConsole");
    ASSERT_TRUE(console);
    EXPECT_TRUE(console->property("item").value<QQuickItem*>()) << "the console is drawn under the details";
    const QString standard = model.console()->sql();
    model.console()->setSql(u"SELECT 1"_s);

    click(find("disclosureRow"));
    EXPECT_EQ(model.console(), nullptr) << "closing discards the console";
    click(find("disclosureRow"));
    ASSERT_TRUE(model.console());
    EXPECT_EQ(model.console()->sql(), standard) << "reopening starts again from the default statement";

    AdvancedConnectCardModel bare(
        AdvancedConnectCardModel::Services{[] { return false; }, [] { return 0; }, [] { return std::optional<QString>(); }, {}, {}, {}});
    bare.setOpen(true);
    EXPECT_EQ(bare.console(), nullptr) << "no hook, no console";
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
