// The AI tools card over the real registrar in a temporary home folder: the
// tools' own files are read and written, and Claude Code's command line is
// looked for only where the test says. The registrar's work is held until the
// test runs it, so the busy state can be seen.
#include "ui/connect/AIToolsCardModel.h"

#include "common/Clock.h"
#include "ConnectTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using Tool = AIToolsCardModel::Tool;

constexpr int kClaude = 0, kCodex = 1, kCursor = 2;
const QString kBridge = u"/opt/tavrik/tavrik-mcp"_s;

class AIToolsCardModelTest : public ::testing::Test {
protected:
    void make()
    {
        AIToolsCardModel::Services services;
        services.claude.fixedPaths = {m_home.filePath(u"no-claude"_s)}; // Claude Code is not installed
        services.bridgePath = kBridge;
        services.localAPIEnabled = [this] { return m_enabled; };
        services.setLocalAPIEnabled = [this](bool on) {
            m_enabled = on;
            m_switches.push_back(on);
            // The state starts or stops the server later; the port follows.
            if (!on)
                m_port = 0;
        };
        services.localAPIPort = [this] { return m_port; };
        services.copyText = [this](const QString& text) { m_copies << text; };
        services.clock = &m_clock;
        services.runner = m_work.runner();
        m_model = std::make_unique<AIToolsCardModel>(std::move(services));
        refresh();
    }

    void refresh()
    {
        m_model->refresh();
        m_work.run();
    }

    void listenOn(int port)
    {
        m_port = port;
        m_model->localAPIDidChange();
    }

    void write(const QString& relative, const QByteArray& bytes) { m_home.write(relative, bytes); }

    void registerCursorAndCodex()
    {
        write(u".cursor/mcp.json"_s, R"({"mcpServers": {"tavrik": {"command": "/x/tavrik-mcp"}}})");
        write(u".codex/config.toml"_s, "[mcp_servers.tavrik]\ncommand = \"/x/tavrik-mcp\"\n");
    }

    QString label(int row) const { return m_model->rows()->index(row).data(AIToolRows::ButtonLabelRole).toString(); }
    QString subtitle(int row) const { return m_model->rows()->index(row).data(AIToolRows::SubtitleRole).toString(); }
    bool connected(int row) const { return m_model->rows()->index(row).data(AIToolRows::ConnectedRole).toBool(); }

    test::TemporaryHome m_home;
    test::HeldWork m_work;
    ManualClock m_clock;
    bool m_enabled = false;
    int m_port = 0;
    std::vector<bool> m_switches;
    QStringList m_copies;
    std::unique_ptr<AIToolsCardModel> m_model;
};

TEST_F(AIToolsCardModelTest, ConnectingATurnsTheAPIOnAndTheRowFollowsTheServer)
{
    make();
    for (int row = 0; row < AIToolsCardModel::kToolCount; ++row) {
        EXPECT_EQ(label(row), u"Connect"_s);
        EXPECT_FALSE(connected(row));
    }
    EXPECT_EQ(subtitle(kCodex), u"Adds the Tavrik server to Codex"_s);
    EXPECT_EQ(subtitle(kCursor), u"Adds the Tavrik server to Cursor"_s);
    EXPECT_EQ(m_model->statusText(), u"Off until a tool is connected"_s);
    EXPECT_FALSE(m_model->showsTurnOff());

    m_model->toggle(kCodex);
    EXPECT_TRUE(m_model->busy()) << "every tool button is disabled";
    EXPECT_EQ(label(kCodex), u"…"_s);
    m_model->toggle(kCursor);
    EXPECT_EQ(m_work.size(), 1u) << "a second press while busy starts nothing";

    m_work.run();
    EXPECT_FALSE(m_model->busy());
    EXPECT_EQ(m_model->message(), u"Codex is connected. Restart Codex once."_s);
    EXPECT_EQ(m_switches, std::vector<bool>{true});
    EXPECT_TRUE(QFile::exists(m_home.filePath(u".codex/config.toml"_s)));
    EXPECT_EQ(m_model->statusText(), u"Starting…"_s);
    EXPECT_EQ(subtitle(kCodex), u"Registered in ~/.codex/config.toml"_s);
    EXPECT_FALSE(connected(kCodex)) << "not before the server listens";

    listenOn(17372);
    EXPECT_TRUE(m_model->listening());
    EXPECT_EQ(m_model->address(), u"127.0.0.1:17372"_s);
    EXPECT_TRUE(connected(kCodex));
    EXPECT_EQ(label(kCodex), u"Disconnect"_s);
    EXPECT_FALSE(connected(kCursor));
}

TEST_F(AIToolsCardModelTest, RemovingTheLastRegisteredToolTurnsTheAPIOff)
{
    struct Case {
        const char* name;
        int removed;
        bool codexStays;
        bool expectOff;
    };
    for (const Case& c : {Case{"one of two", kCursor, true, false}, Case{"the only one", kCursor, false, true},
                          Case{"a direct tool beside a file tool", kCodex, false, false}}) {
        SCOPED_TRACE(c.name);
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        registerCursorAndCodex();
        if (!c.codexStays && c.removed != kCodex)
            QFile::remove(m_home.filePath(u".codex/config.toml"_s));
        m_enabled = true;
        m_port = 17370;
        m_switches.clear();
        make();
        ASSERT_TRUE(connected(c.removed));

        m_model->toggle(c.removed);
        m_work.run();
        EXPECT_EQ(m_model->message(), u"Removed from "_s + AIToolsCardModel::title(Tool(c.removed)) + u'.');
        EXPECT_EQ(m_switches, c.expectOff ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_TRUE(subtitle(c.removed).startsWith(u"Adds the Tavrik server to "_s)) << "the refresh after it reads the file";
    }
}

TEST_F(AIToolsCardModelTest, TurnOffKeepsTheRegistrationsAndConnectRegistersAgain)
{
    registerCursorAndCodex();
    const QByteArray cursorBefore = R"({"mcpServers": {"tavrik": {"command": "/x/tavrik-mcp"}}})";
    m_enabled = true;
    m_port = 17370;
    make();
    ASSERT_TRUE(connected(kCodex) && connected(kCursor));

    m_model->turnOff();
    EXPECT_EQ(m_switches, std::vector<bool>{false});
    EXPECT_EQ(m_model->statusText(), u"Off until a tool is connected"_s);
    EXPECT_FALSE(m_model->showsTurnOff());
    refresh();
    for (int row : {kCodex, kCursor}) {
        EXPECT_FALSE(connected(row));
        EXPECT_TRUE(subtitle(row).startsWith(u"Registered in ~/"_s)) << subtitle(row).toStdString();
        EXPECT_EQ(label(row), u"Connect"_s);
    }
    QFile cursor(m_home.filePath(u".cursor/mcp.json"_s));
    ASSERT_TRUE(cursor.open(QIODevice::ReadOnly));
    EXPECT_EQ(cursor.readAll(), cursorBefore) << "turning off edits no tool";
    cursor.close();

    // A registered row shown as Connect registers again, with this program's bridge.
    m_model->toggle(kCursor);
    m_work.run();
    EXPECT_EQ(m_switches, (std::vector<bool>{false, true}));
    EXPECT_EQ(m_model->message(), u"Cursor is connected. Restart it once."_s);
    ASSERT_TRUE(cursor.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cursor.readAll().contains(MCPRegistrar::serverPath().toUtf8()));
}

TEST_F(AIToolsCardModelTest, AFailedClaudeRegistrationShowsTheCommandToRunByHand)
{
    make();
    m_model->toggle(kClaude);
    m_work.run();
    EXPECT_EQ(m_model->message(), u"Claude Code's command line tool was not found. Install it, or run the command below in a terminal."_s);
    EXPECT_EQ(m_model->command(), u"claude mcp add --scope user tavrik -- \"/opt/tavrik/tavrik-mcp\""_s);
    EXPECT_TRUE(m_switches.empty()) << "a failure never touches the switch";

    // A failed removal shows the sentence alone.
    write(u".claude.json"_s, R"({"mcpServers": {"tavrik": {"command": "/x/tavrik-mcp"}}})");
    m_enabled = true;
    listenOn(17370);
    refresh();
    ASSERT_TRUE(connected(kClaude));
    m_model->toggle(kClaude);
    EXPECT_TRUE(m_model->message().isEmpty()) << "a new action clears the last outcome";
    m_work.run();
    EXPECT_EQ(m_model->message(), u"Claude Code's command line tool was not found."_s);
    EXPECT_TRUE(m_model->command().isEmpty());
    EXPECT_TRUE(m_switches.empty());
}

TEST_F(AIToolsCardModelTest, EachCopyKeepsItsOwnTimerSoTheFirstEndsTheLabel)
{
    make();
    m_model->copyBridgePath();
    EXPECT_EQ(m_copies, QStringList{kBridge});
    EXPECT_EQ(m_model->copyLabel(), u"Copied"_s);
    m_clock.advance(std::chrono::milliseconds(1000));
    m_model->copyBridgePath();
    m_clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(m_model->copyLabel(), u"Copied"_s);
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_model->copyLabel(), u"Copy bridge path"_s) << "1.5 seconds after the first press";
    EXPECT_EQ(m_copies.size(), 2);
}

} // namespace
} // namespace tavrik
