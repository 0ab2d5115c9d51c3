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

// A notification bubble, a menu or a tooltip is no client of the window
// manager and is missing from its lists, yet shows over every window.
TEST_F(WindowListX11Test, PopupsAreListedInFrontOfTheWindows)
{
    auto editor = window(QStringLiteral("editor-app"), QStringLiteral("Editor"), Qt::white, QRect(100, 100, 600, 400));
    ASSERT_TRUE(editor);
    auto bubble = test::startGtkWindow(QStringLiteral("popup"), QStringLiteral("Bubble"), QPoint(500, 150), {QStringLiteral("New mail")});
    if (!bubble)
        GTEST_SKIP() << "GTK for the system's Python is missing (Debian packages python3-gi, gir1.2-gtk-3.0)";
    WindowListX11 list(identity);
    std::vector<DesktopWindow> windows;
    EXPECT_TRUE(waitUntil([&] {
        windows = list.windows();
        return windows.size() >= 2 && windows.front().popup;
    }));
    test::stopProcess(bubble);
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(windows[0].layer, 1);
    EXPECT_EQ(windows[0].bounds.topLeft(), QPoint(500, 150));
    EXPECT_TRUE(windows[0].bounds.intersects(editor->geometry()));
    EXPECT_EQ(windows[1].title, QStringLiteral("Editor"));
    EXPECT_FALSE(windows[1].popup);
}

// A window drawing its own decorations is larger than what shows of it by
// its shadow margins (left, right, top, bottom).
TEST_F(WindowListX11Test, AShadowMarginIsNoPartOfTheWindow)
{
    auto drawn = window(QStringLiteral("csd-app"), QStringLiteral("Own decorations"), Qt::white, QRect(200, 200, 500, 400));
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(
        x->run(QStringLiteral("xprop"),
               {QStringLiteral("-id"), drawn->windowID(), QStringLiteral("-f"), QStringLiteral("_GTK_FRAME_EXTENTS"), QStringLiteral("32c"),
                QStringLiteral("-set"), QStringLiteral("_GTK_FRAME_EXTENTS"), QStringLiteral("20,30,15,25")}));
    WindowListX11 list(identity);
    const QRect shows = drawn->geometry().adjusted(20, 15, -30, -25);
    EXPECT_TRUE(waitUntil([&] {
        const auto windows = list.windows();
        return !windows.empty() && windows.front().bounds == shows;
    })) << "listed at "
        << list.windows().front().bounds.x() << "," << list.windows().front().bounds.y();
    const DesktopWindow listed = list.windows().front();
    EXPECT_TRUE(listed.outer().contains(shows));
    EXPECT_LT(listed.outer().top(), shows.top()) << "the window manager's title bar still covers";
    EXPECT_EQ(list.activeWindow()->bounds, shows);
}

// With a workspace per monitor (i3, bspwm) the current desktop names one of
// them, and the others' windows show all the same: what is mapped shows,
// whatever its desktop number; what a window manager hides is unmapped.
TEST_F(WindowListX11Test, WhatShowsIsListedWhateverItsDesktop)
{
    auto left = window(QStringLiteral("left-app"), QStringLiteral("Left monitor"), Qt::white, QRect(100, 100, 400, 300));
    auto right = window(QStringLiteral("right-app"), QStringLiteral("Right monitor"), Qt::white, QRect(1100, 100, 400, 300));
    ASSERT_TRUE(left && right);
    WindowListX11 list(identity);
    ASSERT_TRUE(waitUntil([&] { return list.windows().size() >= 2; }));
    // The other monitor's workspace is the current one.
    ASSERT_TRUE(x->run(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_CURRENT_DESKTOP"), QStringLiteral("32c"),
                        QStringLiteral("-set"), QStringLiteral("_NET_CURRENT_DESKTOP"), QStringLiteral("1")}));
    EXPECT_EQ(list.windows().size(), 2u);

    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("set_desktop_for_window"), right->windowID(), QStringLiteral("2")}));
    EXPECT_TRUE(waitUntil([&] {
        const auto windows = list.windows();
        return windows.size() == 1 && windows.front().title == QStringLiteral("Left monitor");
    })) << "a window the window manager hid is still listed";
}

// _NET_CLIENT_LIST runs in mapping order: a list taken from it says it has
// no stacking order. A list unchanged is the same object for every frame.
TEST_F(WindowListX11Test, ASnapshotSaysWhetherItsOrderIsTheStacking)
{
    auto one = window(QStringLiteral("one-app"), QStringLiteral("One"), Qt::white, QRect(100, 100, 400, 300));
    auto two = window(QStringLiteral("two-app"), QStringLiteral("Two"), Qt::white, QRect(300, 200, 400, 300));
    ASSERT_TRUE(one && two);
    ASSERT_TRUE(x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), two->windowID()}));
    WindowListX11 list(identity);
    WindowSnapshotPtr stacked;
    ASSERT_TRUE(waitUntil([&] {
        stacked = list.snapshot();
        return stacked && stacked->windows.size() == 2 && stacked->active && stacked->active->title == QStringLiteral("Two");
    }));
    EXPECT_TRUE(stacked->stacked);
    EXPECT_EQ(stacked->mainDisplay, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(list.snapshot(), stacked) << "nothing changed: the same list";

    ASSERT_TRUE(
        x->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
    const WindowSnapshotPtr unstacked = list.snapshot();
    ASSERT_TRUE(unstacked);
    EXPECT_FALSE(unstacked->stacked);
    EXPECT_EQ(unstacked->windows.size(), 2u);
    EXPECT_EQ(unstacked->active, stacked->active);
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
