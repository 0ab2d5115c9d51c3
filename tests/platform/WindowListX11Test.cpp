// The window list and the one-off screenshot against a real X server:
// Xvfb with openbox, windows in helper processes, monitors made with xrandr.
#include "common/Clock.h"
#include "platform/identity/AppIdentity.h"
#include "platform/x11/ScreenSourceX11.h"
#include "platform/x11/ScreenshotX11.h"
#include "platform/x11/WindowListX11.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using test::TestWindow;
using test::waitUntil;
using test::XvfbSession;

QColor pixel(const PixelBuffer& b, QPoint p)
{
    const std::uint8_t* px = b.row(p.y()) + p.x() * 4;
    return QColor(px[2], px[1], px[0]);
}

class WindowListX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = XvfbSession::start();
        if (!x->isRunning())
            GTEST_SKIP() << x->skipReason().toStdString();
    }

    std::unique_ptr<TestWindow> window(const QString& wmClass, const QString& title, QColor color, QRect geometry)
    {
        return TestWindow::open({wmClass, title, color, geometry});
    }

    std::unique_ptr<XvfbSession> x;
    std::shared_ptr<const AppIdentity> identity =
        std::make_shared<const AppIdentity>(std::make_shared<const DesktopEntryIndex>(QStringList{}));
};

TEST_F(WindowListX11Test, ListsWindowsFrontToBackWithOwnersTitlesAndTheActiveOne)
{
    auto back = window(QStringLiteral("back-app"), QStringLiteral("Back window"), Qt::blue, QRect(100, 100, 400, 300));
    auto front = window(QStringLiteral("front-app"), QStringLiteral("Front window — ü"), Qt::green, QRect(300, 200, 400, 300));
    ASSERT_TRUE(back && front);
    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), front->windowID()}));

    WindowListX11 list(identity);
    std::vector<DesktopWindow> windows;
    ASSERT_TRUE(waitUntil([&] {
        windows = list.windows();
        const auto active = list.activeWindow();
        return windows.size() >= 2 && active && active->pid == front->pid();
    }));
    EXPECT_EQ(windows[0].title, QStringLiteral("Front window — ü"));
    EXPECT_EQ(windows[0].appID, QStringLiteral("front-app"));
    EXPECT_EQ(windows[0].pid, front->pid());
    EXPECT_EQ(windows[0].layer, 0);
    EXPECT_EQ(windows[0].bounds, front->geometry());
    // The window manager's frame: what the window covers of those behind it.
    EXPECT_TRUE(windows[0].frame.contains(windows[0].bounds));
    EXPECT_GT(windows[0].frame.top(), 0);
    EXPECT_LT(windows[0].frame.top(), windows[0].bounds.top()) << "a title bar";
    EXPECT_EQ(windows[1].title, QStringLiteral("Back window"));
    EXPECT_EQ(list.activeWindow()->title, QStringLiteral("Front window — ü"));

    // Raising the back window changes the order.
    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), back->windowID()}));
    ASSERT_TRUE(waitUntil([&] { return list.windows().front().pid == back->pid(); }));
    // A minimised window is not on screen.
    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), back->windowID()}));
    ASSERT_TRUE(waitUntil([&] {
        const auto now = list.windows();
        return std::none_of(now.begin(), now.end(), [&](const DesktopWindow& w) { return w.pid == back->pid(); });
    }));
    EXPECT_EQ(list.mainDisplayFrame(), QRect(0, 0, 1920, 1080));
}

TEST_F(WindowListX11Test, ScreenshotTakesTheDisplayUnderThePointerWithOurWindowsBlack)
{
    ASSERT_TRUE(x->setMonitors(
        {{QStringLiteral("left"), QRect(0, 0, 960, 1080), true}, {QStringLiteral("right"), QRect(960, 0, 960, 1080), false}}));
    auto theirs = window(QStringLiteral("their-app"), QStringLiteral("Theirs"), QColor(20, 200, 20), QRect(1000, 100, 300, 300));
    auto ours = window(QStringLiteral("our-app"), QStringLiteral("Ours"), QColor(200, 20, 20), QRect(1400, 100, 300, 300));
    ASSERT_TRUE(theirs && ours);
    // This process owns the "our-app" window as far as the display can tell.
    ASSERT_TRUE(x->markAsOurs(ours->windowID()));
    auto excludedApp = window(QStringLiteral("vault-app"), QStringLiteral("Vault"), QColor(20, 20, 200), QRect(1000, 500, 300, 300));
    auto excludedWindow = window(QStringLiteral("mail-app"), QStringLiteral("Payroll"), QColor(200, 200, 20), QRect(1400, 500, 300, 300));
    ASSERT_TRUE(excludedApp && excludedWindow);
    WindowListX11 list(identity);
    ScreenshotExclusions excluded;
    std::optional<DesktopWindow> listedVault, listedPayroll;
    ASSERT_TRUE(waitUntil([&] {
        for (const DesktopWindow& w : list.windows()) {
            if (w.title == QStringLiteral("Vault"))
                listedVault = w;
            if (w.title == QStringLiteral("Payroll"))
                listedPayroll = w;
        }
        return listedVault && listedPayroll;
    }));
    excluded.apps = {listedVault->appID};
    excluded.windows = {listedPayroll->id};
    ScreenshotX11 screenshot(identity);
    ScreenSourceX11 source(Clock::system(), identity);
    const std::vector<DisplayInfo> displays = source.displays();
    ASSERT_EQ(displays.size(), 2u);
    ASSERT_EQ(displays[1].name, QStringLiteral("right"));

    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1500"), QStringLiteral("200")}));
    ScreenshotImage right = screenshot.grabDisplayUnderPointer(excluded);
    ASSERT_TRUE(right.pixels);
    EXPECT_EQ(right.displayFrame, QRect(960, 0, 960, 1080));
    // The id the screen streams give this display, so its picture joins that display's video.
    EXPECT_EQ(right.displayID, displays[1].id);
    EXPECT_NE(right.displayID, 0u);
    EXPECT_EQ(right.pixels->width(), 960);
    EXPECT_EQ(right.pixels->height(), 1080);
    EXPECT_EQ(pixel(*right.pixels, theirs->geometry().center() - QPoint(960, 0)), QColor(20, 200, 20));
    EXPECT_EQ(pixel(*right.pixels, ours->geometry().center() - QPoint(960, 0)), QColor(Qt::black));
    EXPECT_EQ(pixel(*right.pixels, excludedApp->geometry().center() - QPoint(960, 0)), QColor(Qt::black));
    EXPECT_EQ(pixel(*right.pixels, excludedWindow->geometry().center() - QPoint(960, 0)), QColor(Qt::black));

    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10")}));
    const ScreenshotImage left = screenshot.grabDisplayUnderPointer({});
    EXPECT_EQ(left.displayFrame, QRect(0, 0, 960, 1080));
    EXPECT_EQ(left.displayID, 0u); // the main display
}

} // namespace
} // namespace tavrik
