// A Wayland desktop's front window and idle time on headless sway: the
// front window from the accessibility bus with Qt windows, focus moved by the
// compositor and an application without accessibility in front; idle time
// where no desktop idle service runs.
#include "platform/wayland/AccessibleFrontWindow.h"
#include "platform/wayland/FrontAppSourceWayland.h"
#include "platform/wayland/IdleTimeSourceWayland.h"
#include "platform/wayland/WindowListWayland.h"

#include "support/AtspiSession.h"
#include "support/XvfbSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tavrik;
using namespace tavrik::test;

namespace {

const QRect kDisplay(0, 0, 1280, 720);

TEST(AccessibleFrontWindowBoundsTest, BelievesExtentsOnlyWhenTheyCanBeTrue)
{
    struct Case {
        const char* what;
        std::optional<QRect> extents;
        QRect expected;
    } const cases[] = {
        {"inside the display", QRect(100, 80, 600, 400), QRect(100, 80, 600, 400)},
        {"no component", std::nullopt, kDisplay},
        {"at the origin: Wayland toolkits' guess", QRect(0, 0, 600, 400), kDisplay},
        {"past the display's edge", QRect(900, 500, 600, 400), kDisplay},
        {"negative: off screen", QRect(-50, 10, 600, 400), kDisplay},
        {"empty", QRect(100, 100, 0, 0), kDisplay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AccessibleFrontWindow::boundsOnDisplay(c.extents, kDisplay), c.expected);
    }
    EXPECT_EQ(AccessibleFrontWindow::boundsOnDisplay(QRect(100, 80, 600, 400), QRect()), QRect()) << "no display, no bounds";
}

// A Qt window (tests/support/TestWindow.cpp) on the compositor with its
// accessibility on. Qt takes the compositor's "activated" state for focus;
// GTK 3 waits for a keyboard, which a headless seat does not have, so its
// frames never turn ACTIVE here.
class WaylandWindow {
public:
    static std::unique_ptr<WaylandWindow> open(const AtspiSession& bus, const QString& title)
    {
        auto window = std::unique_ptr<WaylandWindow>(new WaylandWindow);
        QProcessEnvironment env = bus.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        window->m_process.setProcessEnvironment(env);
        window->m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        window->m_process.start(QStringLiteral(TAVRIK_TEST_WINDOW_PATH), {QStringLiteral("--caption"), title});
        if (!window->m_process.waitForStarted(5000))
            return nullptr;
        QElapsedTimer timer;
        timer.start();
        while (!window->m_process.canReadLine()) {
            if (window->m_process.state() != QProcess::Running || timer.elapsed() > 20'000)
                return nullptr;
            window->m_process.waitForReadyRead(100);
        }
        if (!window->m_process.readLine().startsWith("ready"))
            return nullptr;
        return window;
    }
    ~WaylandWindow()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    qint64 pid() const { return m_process.processId(); }

private:
    WaylandWindow() = default;
    QProcess m_process;
};

class FrontWindowWaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TAVRIK_WAYLAND_SESSION") || qEnvironmentVariableIsEmpty("SWAYSOCK"))
            GTEST_SKIP() << "needs the private Wayland desktop (tests/support/with-wayland)";
        // The accessibility session moves XDG_RUNTIME_DIR, where a relative
        // WAYLAND_DISPLAY is looked for: clients get the socket's full path.
        if (const QString display = qEnvironmentVariable("WAYLAND_DISPLAY"); !display.startsWith(u'/'))
            qputenv("WAYLAND_DISPLAY", QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + display));
        m_bus = AtspiSession::shared();
        if (!m_bus->isRunning())
            GTEST_SKIP() << m_bus->skipReason().toStdString();
    }

    std::unique_ptr<WaylandWindow> openWindow(const QString& title)
    {
        auto window = WaylandWindow::open(*m_bus, title);
        if (!window)
            ADD_FAILURE() << "the test window did not come up on the compositor";
        return window;
    }

    static bool sway(const QString& command)
    {
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"), {command});
        return swaymsg.waitForFinished(5000) && swaymsg.exitCode() == 0;
    }

    AtspiSession* m_bus = nullptr;
};

TEST_F(FrontWindowWaylandTest, FollowsTheFocusedWindowAndItsApplication)
{
    auto front = std::make_shared<AccessibleFrontWindow>();
    FrontAppSourceWayland source(front);
    WindowListWayland windows(front, [] { return kDisplay; });
    int changes = 0;
    source.start([&] { ++changes; });

    auto ledger = openWindow(QStringLiteral("Ledger of marmalade"));
    ASSERT_TRUE(ledger);
    // sway focuses a new window; the toolkit announces its frame.
    // The change is told on the next turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return changes >= 1 && source.frontApp() && source.frontApp()->pid == ledger->pid(); }))
        << "front pid " << (source.frontApp() ? source.frontApp()->pid : -1) << ", changes " << changes;
    // Named as on X11: the desktop entry when one matches, else the program.
    EXPECT_FALSE(source.frontApp()->appID.isEmpty());

    const std::optional<DesktopWindow> active = windows.activeWindow();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->title, QStringLiteral("Ledger of marmalade"));
    EXPECT_EQ(active->pid, ledger->pid());
    EXPECT_EQ(active->appID, source.frontApp()->appID);
    EXPECT_TRUE(kDisplay.contains(active->bounds));
    EXPECT_EQ(active->layer, 0);
    EXPECT_EQ(windows.windows(), std::vector<DesktopWindow>{*active}) << "only the front window is known";
    EXPECT_EQ(windows.mainDisplayFrame(), kDisplay);

    // A second window takes the focus: the change is told, and the other
    // window gets another id.
    const int before = changes;
    auto pantry = openWindow(QStringLiteral("Pantry inventory"));
    ASSERT_TRUE(pantry);
    ASSERT_TRUE(waitUntil([&] { return changes > before && source.frontApp() && source.frontApp()->pid == pantry->pid(); }));
    const std::optional<DesktopWindow> second = windows.activeWindow();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->title, QStringLiteral("Pantry inventory"));
    EXPECT_NE(second->id, active->id);

    // The compositor gives the focus back: the first frame, same id as before.
    const int beforeBack = changes;
    ASSERT_TRUE(sway(QStringLiteral("[title=\"Ledger of marmalade\"] focus")));
    ASSERT_TRUE(waitUntil([&] { return changes > beforeBack && source.frontApp() && source.frontApp()->pid == ledger->pid(); }));
    const std::optional<DesktopWindow> back = windows.activeWindow();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, active->id);

    // An application without accessibility in front: some window is there,
    // but nobody can say whose.
    if (QStandardPaths::findExecutable(QStringLiteral("foot")).isEmpty())
        GTEST_SKIP() << "foot is not installed (Debian package foot)";
    QProcess terminal;
    terminal.start(QStringLiteral("foot"),
                   {QStringLiteral("--title"), QStringLiteral("plain terminal"), QStringLiteral("sleep"), QStringLiteral("60")});
    ASSERT_TRUE(terminal.waitForStarted(5000));
    const int beforeTerminal = changes;
    ASSERT_TRUE(waitUntil([&] { return changes > beforeTerminal && source.frontApp() == FrontApp{}; }));
    // Its pixels are still read, under an unknown app; it is listed nowhere.
    const std::optional<DesktopWindow> unknown = windows.activeWindow();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->appID, WindowListWayland::kUnknownAppID);
    EXPECT_EQ(unknown->pid, 0);
    EXPECT_FALSE(unknown->bounds.isEmpty());
    EXPECT_TRUE(windows.windows().empty());
    terminal.kill();
    terminal.waitForFinished(3000);
}

TEST_F(FrontWindowWaylandTest, FindsTheWindowAlreadyInFrontAtStart)
{
    auto ledger = openWindow(QStringLiteral("Already in front"));
    ASSERT_TRUE(ledger);
    ASSERT_TRUE(sway(QStringLiteral("[title=\"Already in front\"] focus")));
    // No event comes after the start: the search at start finds it.
    ASSERT_TRUE(waitUntil([&] {
        FrontAppSourceWayland fresh;
        return fresh.frontApp() && fresh.frontApp()->pid == ledger->pid();
    }));
}

TEST_F(FrontWindowWaylandTest, IdleTimeWithoutADesktopIdleService)
{
    IdleTimeSourceWayland source([] { return std::optional<double>(4.0); });
    const std::optional<double> seconds = source.idleSeconds();
    if (source.chosenSource() == u"ext-idle-notify-v1") {
        // sway 1.8 and later offer the protocol; nobody types on a headless seat.
        ASSERT_TRUE(seconds);
        EXPECT_GE(*seconds, 0.0);
        return;
    }
    // sway 1.7 offers neither GNOME's nor KDE's service nor the protocol.
    EXPECT_EQ(source.chosenSource(), QStringLiteral("the time since the screen last changed"));
    EXPECT_EQ(seconds, 4.0);
}

} // namespace
