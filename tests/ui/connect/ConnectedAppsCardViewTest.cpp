// The connected apps card and its connector sheet offscreen over a fake
// connector client: the rows' buttons, typing into the sheet, its refused and
// connected states. With TAVRIK_WRITE_REFERENCE=1 it writes their pictures,
// light and dark, to tests/ui/reference/connect/ for review.
#include "ui/connect/ConnectedAppsCardModel.h"

#include "FakeConnectors.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/settings/CardTestSupport.h"

#include <QStyleHints>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kLinear = 2, kGitHub = 3;
// TextInput.echoMode
constexpr int kNormalEcho = 0, kPasswordEcho = 2;

class ConnectedAppsCardViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A steady text cursor, so pictures of a focused field do not depend
        // on when the blink was caught.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        m_client.stored[ConnectorKind::slack] = {{u"webhook"_s, u"https://hooks.slack.com/services/T0/B0/x"_s}};
        m_client.stored[ConnectorKind::linear] = {{u"key"_s, u"lin_api_0123456789"_s}, {u"team"_s, u"ENG"_s}};
        m_client.hosts[ConnectorKind::linear] = {u"api.linear.app"_s};
        m_client.hosts[ConnectorKind::github] = {u"api.github.com"_s};
        m_model = std::make_unique<ConnectedAppsCardModel>(m_client.services(m_work, m_clock));
        m_work.run();
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    void show(QSize size)
    {
        m_view = test::createView(m_engine, "import Tavrik.Connect\nConnectedAppsCard {}",
                                  {{u"model"_s, QVariant::fromValue<QObject*>(m_model.get())}});
        ASSERT_TRUE(m_view);
        test::placeCard(m_window, *m_view, size);
        test::settle();
    }

    QQuickItem* find(const char* name) { return test::findVisible(m_window.contentItem(), name); }
    QList<QQuickItem*> findAll(const char* name) { return test::findAllVisible(m_window.contentItem(), name); }
    QQuickItem* inRow(int row, const char* name) { return test::findVisible(findAll("connectorRow").value(row), name); }
    QQuickItem* entry(int field) { return test::findVisible(findAll("connectorField").value(field), "fieldEntry"); }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&m_window, *c);
        test::settle();
    }

    void runWork()
    {
        m_work.run();
        test::settle();
    }

    test::HeldWork m_work;
    ManualClock m_clock;
    test::FakeConnectors m_client;
    std::unique_ptr<ConnectedAppsCardModel> m_model;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(ConnectedAppsCardViewTest, RowsShowEachAppsStateAndDisconnectTurnsOneAtOnce)
{
    show({680, 560});
    ASSERT_EQ(findAll("connectorRow").size(), 6);
    EXPECT_EQ(inRow(0, "connectorName")->property("text").toString(), u"Slack"_s);
    EXPECT_EQ(findAll("connectedBadge").size(), 2) << "Slack and Linear";
    for (int row : {0, kLinear}) {
        EXPECT_TRUE(inRow(row, "editButton"));
        EXPECT_TRUE(inRow(row, "disconnectButton"));
        EXPECT_FALSE(inRow(row, "connectButton"));
    }
    EXPECT_TRUE(inRow(kGitHub, "connectButton"));
    EXPECT_FALSE(inRow(kGitHub, "editButton"));
    test::writeReference(m_window, "connect", "connected-apps");

    click(inRow(0, "disconnectButton"));
    EXPECT_TRUE(inRow(0, "connectButton"));
    EXPECT_FALSE(inRow(0, "connectedBadge"));
    runWork();
    EXPECT_EQ(m_client.removals, std::vector<ConnectorKind>{ConnectorKind::slack});
}

TEST_F(ConnectedAppsCardViewTest, EditShowsTheSettingsMaskedAndARefusedCheckSaysWhy)
{
    show({680, 600});
    click(inRow(kLinear, "editButton"));
    runWork();
    ASSERT_TRUE(find("connectorSheet"));
    EXPECT_EQ(find("sheetTitle")->property("text").toString(), u"Connect Linear"_s);
    EXPECT_EQ(find("hostsNotice")->property("message").toString(),
              u"It is kept in your keyring. Checking and sending talk to api.linear.app only."_s);
    ASSERT_EQ(findAll("connectorField").size(), 2);
    EXPECT_EQ(entry(0)->property("text").toString(), u"lin_api_0123456789"_s);
    EXPECT_EQ(entry(0)->property("echoMode").toInt(), kPasswordEcho);
    EXPECT_EQ(entry(1)->property("echoMode").toInt(), kNormalEcho);
    EXPECT_EQ(find("checkButton")->property("text").toString(), u"Check and save"_s);
    EXPECT_TRUE(find("checkButton")->isEnabled());
    EXPECT_FALSE(find("resultNotice"));

    // Typing reaches the sheet; Return in an entry starts nothing.
    click(entry(1));
    QTest::keyClick(&m_window, Qt::Key_End);
    type("x");
    EXPECT_EQ(m_model->sheet()->values().value(u"team"_s), u"ENGx"_s);
    QTest::keyClick(&m_window, Qt::Key_Return);
    test::settle();
    EXPECT_TRUE(m_work.empty());
    test::writeReference(m_window, "connect", "connector-sheet-entering");

    m_client.answer = [](const auto&) -> QString { throw ConnectorError(u"No team with the key ENGX."_s); };
    click(find("checkButton"));
    EXPECT_EQ(find("checkButton")->property("text").toString(), u"Checking…"_s);
    EXPECT_FALSE(find("checkButton")->isEnabled());
    runWork();
    ASSERT_TRUE(find("resultNotice"));
    EXPECT_EQ(find("resultNotice")->property("title").toString(), u"Tavrik could not connect."_s);
    EXPECT_EQ(find("resultNotice")->property("message").toString(), u"No team with the key ENGX."_s);
    EXPECT_EQ(entry(1)->property("text").toString(), u"ENGx"_s);
    EXPECT_TRUE(find("checkButton")->isEnabled());
    test::writeReference(m_window, "connect", "connector-sheet-refused");

    click(find("cancelButton"));
    EXPECT_FALSE(find("connectorSheet"));
    EXPECT_TRUE(m_client.saves.empty());
}

TEST_F(ConnectedAppsCardViewTest, APassedCheckClosesTheSheetAndTheRowShowsConnected)
{
    show({680, 640});
    click(inRow(kGitHub, "connectButton"));
    runWork();
    ASSERT_EQ(findAll("connectorField").size(), 2);
    EXPECT_EQ(entry(0)->property("text").toString(), QString());
    EXPECT_FALSE(find("checkButton")->isEnabled());

    click(entry(0));
    type("github_pat_1");
    click(entry(1));
    type("me/notes");
    ASSERT_TRUE(find("checkButton")->isEnabled());
    m_client.answer = [](const auto&) { return u"The token can see the repository."_s; };
    click(find("checkButton"));
    runWork();
    ASSERT_TRUE(find("resultNotice"));
    EXPECT_EQ(find("resultNotice")->property("title").toString(), u"Connected."_s);
    EXPECT_EQ(find("resultNotice")->property("message").toString(), u"The token can see the repository."_s);
    test::writeReference(m_window, "connect", "connector-sheet-connected");

    m_clock.advance(ConnectorSheetModel::kCloseDelay);
    runWork();
    EXPECT_FALSE(find("connectorSheet"));
    EXPECT_TRUE(inRow(kGitHub, "connectedBadge"));
    EXPECT_TRUE(inRow(kGitHub, "editButton"));
    EXPECT_TRUE(inRow(kGitHub, "disconnectButton"));
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
