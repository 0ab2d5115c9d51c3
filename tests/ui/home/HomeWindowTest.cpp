// The home window's frame offscreen over a real encrypted store: the
// sidebar's rows, counts, recent questions and status, choosing sections,
// pages built anew on each switch, the empty state of a section without a
// page, Rewind's full screen, and the once-a-minute update that runs only
// while the window is visible. With TAVRIK_WRITE_REFERENCE=1 it also writes
// the window's pictures to tests/ui/reference/home/.
#include "ui/home/HomeView.h"

#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/HistoryStore.h"
#include "database/WorkflowStore.h"
#include "ui/connect/ScreenForAICardModel.h"
#include "ui/home/CardStack.h"
#include "ui/home/ChatPageModel.h"
#include "ui/skills/CustomToolsCardModel.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "support/QuickClick.h"

#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tavrik_HomePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SkillsPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

class HomeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        HomeModel::Services services;
        services.database = [this] {
            ++m_databaseCalls;
            return m_db;
        };
        services.clock = &m_clock;
        services.calendar = [] { return Calendar{QTimeZone::utc(), Qt::Monday}; };
        services.background = [](std::function<void()> work) { work(); };
        m_model = std::make_unique<HomeModel>(std::move(services));
        m_view = std::make_unique<HomeView>(*m_model, m_clock);
        HomeView::Hooks hooks;
        hooks.recordingState = [this] { return m_recording; };
        hooks.changeRecording = [this] { ++m_toggles; };
        hooks.searchShortcut = [this] { return m_shortcut; };
        hooks.sectionChanged = [this](HomeSection from, HomeSection to) { m_changes.append({from, to}); };
        hooks.immersive = [this] { return m_immersive; };
        m_view->setHooks(std::move(hooks));
        for (HomeSection section : {HomeSection::chat, HomeSection::rewind, HomeSection::meetings}) {
            m_view->setPage(section,
                            {u"QtQuick"_s, u"Rectangle"_s, [section] {
                                 return QVariantMap{{u"objectName"_s, QString(rawValue(section) + u"Page"_s)}, {u"color"_s, u"#E7E3DE"_s}};
                             }});
        }
    }
    void TearDown() override
    {
        if (m_root)
            m_root->setParentItem(nullptr);
    }

    void show()
    {
        m_root = test::createView(m_engine, "import Tavrik.Home\nHomeView {}", {{u"view"_s, QVariant::fromValue<QObject*>(m_view.get())}});
        ASSERT_TRUE(m_root);
        m_window.resize(1240, 800);
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize({1240, 800});
        m_window.show();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    QQuickItem* find(const char* name) const { return test::findVisible(m_root.get(), name); }
    QString text(const char* name) const
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : u"<missing>"_s;
    }
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        settle();
    }
    void askSix()
    {
        for (int i = 1; i <= 6; ++i) {
            m_db->history().recordAsk(u"Question %1 about the harbour schedule"_s.arg(i), u"Answer"_s, m_clock);
            m_clock.advance(std::chrono::minutes(7));
        }
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    ManualClock m_clock{QDateTime(QDate(2026, 3, 5), QTime(9, 0), QTimeZone::utc())};
    std::unique_ptr<HomeModel> m_model;
    std::unique_ptr<HomeView> m_view;
    int m_databaseCalls = 0;
    static inline const RecordingState kRecording{RecordingState::Kind::recording, std::nullopt, std::nullopt};
    RecordingState m_recording{RecordingState::Kind::off, PauseReason::disabled, std::nullopt};
    bool m_immersive = false;
    int m_toggles = 0;
    QString m_shortcut;
    QList<std::pair<HomeSection, HomeSection>> m_changes;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
};

TEST_F(HomeWindowTest, StatusSearchLabelAgentCountAndRecentQuestions)
{
    EXPECT_EQ(m_view->statusText(), u"Recording off \u00B7 0m today"_s);
    EXPECT_EQ(m_view->statusTooltip(), u"Recording off. Click to record."_s);
    EXPECT_EQ(m_view->searchLabel(), u"Search (Not set)"_s);
    EXPECT_FALSE(m_view->agentCount().isValid()) << "no agents, no count";
    EXPECT_TRUE(m_view->recentRows().isEmpty());

    // The label and the tooltip say what the click does in each state.
    const QDateTime until = m_clock.now().addSecs(3600);
    using Kind = RecordingState::Kind;
    const struct {
        Kind kind;
        PauseReason reason;
        bool dot;
        QString text;
        QString tooltip;
    } states[] = {
        {Kind::recording, PauseReason::idle, true, u"Recording \u00B7 0m today"_s, u"Recording. Click to turn recording off."_s},
        {Kind::pausedByUser, PauseReason::snoozed, false, u"Paused until "_s + pauseEndText(until) + u" \u00B7 0m today"_s,
         u"Paused until "_s + pauseEndText(until) + u". Click to resume."_s},
        {Kind::needsPermission, PauseReason::noPermission, false, u"Needs permission \u00B7 0m today"_s,
         u"Needs permission. Click to share the screen."_s},
        {Kind::paused, PauseReason::screenLocked, false, u"Paused \u00B7 0m today"_s, u"Paused. Click to turn recording off."_s},
    };
    for (const auto& c : states) {
        SCOPED_TRACE(c.text.toStdString());
        m_recording.kind = c.kind;
        m_recording.reason = c.kind == Kind::recording ? std::nullopt : std::optional(c.reason);
        m_recording.until = c.kind == Kind::pausedByUser ? std::optional(until) : std::nullopt;
        m_view->recordingDidChange();
        EXPECT_EQ(m_view->recordingActive(), c.dot);
        EXPECT_EQ(m_view->statusText(), c.text);
        EXPECT_EQ(m_view->statusTooltip(), c.tooltip);
    }
    m_recording = kRecording;
    m_view->recordingDidChange();
    m_shortcut = u"Alt+Shift+Space"_s;
    m_view->searchShortcutDidChange();
    EXPECT_EQ(m_view->searchLabel(), u"Search (Alt+Shift+Space)"_s);

    askSix();
    for (const char* name : {"Standup notes", "Inbox triage", "Release check"}) {
        WorkflowRecord agent;
        agent.name = QString::fromLatin1(name);
        agent.createdAt = m_clock.now();
        m_db->workflows().saveWorkflow(agent);
    }
    m_model->refresh();
    settle();
    EXPECT_EQ(m_view->agentCount(), QVariant(3));
    const QVariantList rows = m_view->recentRows();
    ASSERT_EQ(rows.size(), 5) << "six stored, five shown";
    EXPECT_EQ(rows[0].toMap().value(u"question"_s), u"Question 6 about the harbour schedule"_s);
    EXPECT_EQ(rows[0].toMap().value(u"age"_s), u"7m"_s);
    EXPECT_EQ(rows[4].toMap().value(u"age"_s), u"35m"_s);

    // A recent row reopens its question as the whole chat.
    m_view->reopenRecent(1);
    EXPECT_EQ(m_model->section(), HomeSection::chat);
    ASSERT_EQ(m_model->turns().size(), 1);
    EXPECT_EQ(m_model->turns()[0].question, u"Question 5 about the harbour schedule"_s);
}

TEST_F(HomeWindowTest, ChoosingSections)
{
    m_view->select(u"rewind"_s);
    EXPECT_EQ(m_model->section(), HomeSection::rewind);
    m_view->select(u"rewind"_s);
    m_view->select(u"nonsense"_s);
    m_view->select(u"meetings"_s);
    const QList<std::pair<HomeSection, HomeSection>> expected{{HomeSection::life, HomeSection::rewind},
                                                              {HomeSection::rewind, HomeSection::meetings}};
    EXPECT_EQ(m_changes, expected) << "the shown section again changes and reloads nothing";

    // Chat while on chat starts a new chat, unless an answer is being written.
    m_view->select(u"chat"_s);
    m_model->reopen(AskHistoryRecord{1, u"What did I read?"_s, u"A report."_s, m_clock.now()});
    ASSERT_EQ(m_model->turns().size(), 1);
    m_view->select(u"chat"_s);
    EXPECT_TRUE(m_model->turns().isEmpty());
    EXPECT_EQ(m_model->section(), HomeSection::chat);
}

TEST_F(HomeWindowTest, TheMinuteUpdateRunsOnlyWhileVisible)
{
    m_view->setVisible(true);
    const int before = m_databaseCalls;
    m_clock.advance(std::chrono::seconds(59));
    settle();
    EXPECT_EQ(m_databaseCalls, before);
    m_clock.advance(std::chrono::seconds(1));
    settle();
    EXPECT_EQ(m_databaseCalls, before + 1);

    m_view->setVisible(false);
    m_clock.advance(std::chrono::minutes(5));
    settle();
    EXPECT_EQ(m_databaseCalls, before + 1) << "a hidden window does no periodic work";

    // Shown again: the first update comes a full minute later.
    m_view->setVisible(true);
    m_clock.advance(std::chrono::seconds(30));
    settle();
    EXPECT_EQ(m_databaseCalls, before + 1);
    m_clock.advance(std::chrono::seconds(30));
    settle();
    EXPECT_EQ(m_databaseCalls, before + 2);
}

TEST_F(HomeWindowTest, TheWindowDrawsTheSidebarAndBuildsEachPageAnew)
{
    askSix();
    m_model->refresh();
    m_recording = kRecording;
    m_view->recordingDidChange();
    m_shortcut = u"Alt+Shift+Space"_s;
    m_view->searchShortcutDidChange();
    show();

    EXPECT_EQ(text("homeStatusText"), u"Recording \u00B7 0m today"_s);
    EXPECT_EQ(find("homeSearchButton")->property("label").toString(), u"Search (Alt+Shift+Space)"_s);
    EXPECT_TRUE(find("recentCaption"));
    EXPECT_TRUE(find("recent-4"));
    EXPECT_FALSE(find("recent-5"));
    EXPECT_FALSE(find("homeHelpButton")) << "no documentation address, no Help";
    EXPECT_FALSE(find("homeSettingsButton")->isEnabled()) << "no settings window yet";
    EXPECT_EQ(find("homeSidebar")->width(), 232);

    // Life has no page in this build: its empty state.
    ASSERT_TRUE(find("homeNoPage"));
    EXPECT_EQ(find("homeNoPage")->property("title").toString(), u"Life"_s);
    EXPECT_EQ(find("homeNoPage")->property("message").toString(), u"Not in this build yet."_s);

    click(find("section-chat"));
    QQuickItem* chat = find("chatPage");
    ASSERT_TRUE(chat);
    EXPECT_FALSE(find("homeNoPage"));
    EXPECT_EQ(chat->width(), 1240 - 233);

    click(find("section-meetings"));
    EXPECT_FALSE(find("chatPage"));
    EXPECT_TRUE(find("meetingsPage"));
    click(find("section-chat"));
    EXPECT_NE(find("chatPage"), nullptr);

    // Rewind in full screen takes the whole window, and gives it back.
    click(find("section-rewind"));
    m_immersive = true;
    m_view->immersiveDidChange();
    settle();
    EXPECT_FALSE(find("homeSidebar"));
    // The layout follows at the next frame.
    QQuickItem* rewind = find("rewindPage");
    ASSERT_TRUE(rewind);
    EXPECT_TRUE(test::waitFor([rewind] { return rewind->width() == 1240; })) << rewind->width();
    m_view->select(u"chat"_s);
    settle();
    EXPECT_TRUE(find("homeSidebar")) << "another section brings the sidebar back";

    click(find("homeStatusButton"));
    EXPECT_EQ(m_toggles, 1);
}

// Quit lives in the tray's panel; on a desktop without a tray the window
// offers it, and a tray that turns up later takes it back.
TEST_F(HomeWindowTest, QuitIsInTheWindowOnlyWithoutATray)
{
    bool tray = false;
    int quits = 0;
    HomeView::Hooks hooks;
    hooks.recordingState = [this] { return m_recording; };
    hooks.quit = [&] { ++quits; };
    hooks.trayAvailable = [&] { return tray; };
    m_view->setHooks(std::move(hooks));
    show();
    ASSERT_TRUE(find("homeQuitButton"));
    click(find("homeQuitButton"));
    EXPECT_EQ(quits, 1);

    tray = true;
    m_view->appeared();
    settle();
    EXPECT_FALSE(find("homeQuitButton"));
    m_view->quit();
    EXPECT_EQ(quits, 1) << "the tray's Quit is the one";
}

TEST_F(HomeWindowTest, TheChatSectionInTheWindow)
{
    askSix();
    m_model->refresh();
    ChatPageModel chat(m_model.get(), {[] { return true; }, [] { return u"Llama 3.2"_s; }, {}, {}, {}, {}});
    m_view->setPage(HomeSection::chat, {u"Tavrik.Home"_s, u"ChatPage"_s, [&chat] {
                                            return QVariantMap{{u"chat"_s, QVariant::fromValue<QObject*>(&chat)}};
                                        }});
    m_model->setSection(HomeSection::chat);
    show();
    ASSERT_FALSE(find("homeNoPage"));
    test::writeReference(m_window, "home", "window-chat");
    m_root->setParentItem(nullptr);
    m_root.reset();
}

TEST_F(HomeWindowTest, ConnectionsStacksTheCardsItIsLentInTheirOrder)
{
    m_view->setPage(HomeSection::connections,
                    {u"Tavrik.Home"_s, u"ConnectionsPage"_s, [] {
                         // Made for this one page, as the settings window makes its cards.
                         auto* screen = new ScreenForAICardModel({[] { return false; }, [](bool) {}, [] { return false; }});
                         auto* tools = new CustomToolsCardModel({});
                         for (QObject* model : {static_cast<QObject*>(screen), static_cast<QObject*>(tools)})
                             QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
                         auto* stack = new CardStack(
                             {{u"Tavrik.Connect"_s, u"ScreenForAICard"_s, {{u"model"_s, QVariant::fromValue<QObject*>(screen)}}},
                              {u"Tavrik.Skills"_s, u"CustomToolsCard"_s, {{u"model"_s, QVariant::fromValue<QObject*>(tools)}}}});
                         QQmlEngine::setObjectOwnership(stack, QQmlEngine::JavaScriptOwnership);
                         return QVariantMap{{u"cards"_s, QVariant::fromValue<QObject*>(stack)}};
                     }});
    m_model->setSection(HomeSection::connections);
    show();
    ASSERT_FALSE(find("homeNoPage")) << "the page and its cards are built";
    ASSERT_TRUE(find("homePageHeader"));
    EXPECT_EQ(find("homePageHeader")->property("title").toString(), u"Connections"_s);
    QQuickItem* screen = find("warningNotice");
    QQuickItem* tools = find("newToolButton");
    ASSERT_TRUE(screen && tools);
    EXPECT_LT(screen->mapToScene({}).y(), tools->mapToScene({}).y()) << "in the order lent";
    QQuickItem* column = find("connectionCards");
    ASSERT_TRUE(column);
    EXPECT_GT(column->width(), 500);
    EXPECT_EQ(column->childItems().value(0)->width(), column->width()) << "each card as wide as the page";
    test::writeReference(m_window, "home", "window-connections");
    m_root->setParentItem(nullptr);
    m_root.reset();
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
