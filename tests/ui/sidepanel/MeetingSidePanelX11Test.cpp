// The meeting side panel: where it goes (a table over the rules), then the
// real window on a private X display with openbox and two monitors: first
// shown at the top right of the pointer's monitor, on every desktop, without
// taking the focus; pulled back inside after the user moved it off.
#include "ui/sidepanel/MeetingSidePanel.h"

#include "platform/x11/FloatingWindowsX11.h"
#include "support/XvfbSession.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>

namespace tavrik {
namespace {

using test::TestWindow;
using test::waitUntil;

test::XvfbSession* display = nullptr;

// A large primary monitor, and a small one to its right.
const QRect kLeft(0, 0, 1920, 1080);
const QRect kRight(1920, 0, 800, 500);

TEST(MeetingSidePanelPlacementTest, FirstPlacementAndPullingBackInside)
{
    const QRect large(0, 0, 1920, 1080);
    const QRect small(1920, 0, 800, 500);
    const QRect belowBar(0, 30, 1280, 770); // a top bar takes 30 pixels
    const struct {
        const char* name;
        QRect available;
        std::optional<QRect> current;
        QRect expected;
    } cases[] = {
        {"first, large screen: 560 high, 16 from the top right", large, std::nullopt, {1564, 16, 340, 560}},
        {"first, 500 high: 468 high", small, std::nullopt, {1920 + 444, 16, 340, 468}},
        {"first, below a top bar", belowBar, std::nullopt, {924, 46, 340, 560}},
        {"inside stays put", large, QRect(200, 300, 400, 500), {200, 300, 400, 500}},
        {"off the right edge", small, QRect(2600, 100, 340, 300), {2380, 100, 340, 300}},
        {"off the left edge", small, QRect(1700, 100, 340, 300), {1920, 100, 340, 300}},
        {"off the bottom: 8 kept free", small, QRect(2000, 400, 340, 300), {2000, 192, 340, 300}},
        {"above the top", belowBar, QRect(100, -50, 340, 300), {100, 30, 340, 300}},
        {"taller than the screen allows: shortened", small, QRect(2000, 0, 340, 560), {2000, 0, 340, 484}},
        {"wider than the screen: the right edge wins", QRect(0, 0, 300, 500), QRect(50, 0, 340, 300), {-40, 0, 340, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingSidePanel::placement(c.available, c.current), c.expected);
    }
}

class MeetingSidePanelX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display->isRunning())
            GTEST_SKIP() << display->skipReason().toStdString();
        if (!display->run(QStringLiteral("xdotool"), {QStringLiteral("version")})
            || !display->run(QStringLiteral("xprop"), {QStringLiteral("-version")}))
            GTEST_SKIP() << "xdotool or xprop is not installed";
    }

    static QString activeWindow()
    {
        QString out;
        display->run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &out);
        return out.trimmed();
    }

    static QString property(WId window, const char* name)
    {
        QString out;
        display->run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)}, &out);
        return out;
    }
};

TEST_F(MeetingSidePanelX11Test, ComesUpAtTheTopRightOfThePointersMonitorWithoutTakingTheFocus)
{
    auto editor = TestWindow::open({QStringLiteral("editor-app"), QStringLiteral("Editor"), Qt::gray, QRect(100, 100, 400, 300)});
    ASSERT_TRUE(editor);
    ASSERT_TRUE(display->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor->windowID()}));
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == editor->windowID(); }));
    ASSERT_TRUE(display->movePointer({2300, 300}));

    MeetingSidePanel panel(std::make_shared<FloatingWindowsX11>());
    EXPECT_EQ(panel.minimumSize(), QSize(272, 64));
    panel.orderFront();
    ASSERT_TRUE(waitUntil([&] { return panel.isExposed(); }));
    // Monitor 800 × 500 at x 1920: 16 in from its right and top, 500 − 32 high.
    EXPECT_TRUE(waitUntil([&] { return panel.frame() == QRect(1920 + 800 - 340 - 16, 16, 340, 468); }))
        << panel.frame().x() << "," << panel.frame().y() << " " << panel.width() << "x" << panel.height();
    // openbox keeps a window on every desktop as desktop 0xFFFFFFFF (it has
    // no _NET_WM_STATE_STICKY).
    EXPECT_TRUE(waitUntil([&] { return property(panel.winId(), "_NET_WM_DESKTOP").contains(u"4294967295"_qs); }))
        << property(panel.winId(), "_NET_WM_DESKTOP").toStdString();
    EXPECT_TRUE(property(panel.winId(), "_NET_WM_STATE").contains(u"_NET_WM_STATE_ABOVE"_qs));
    // Give the window manager time to act on a focus it should not give.
    ASSERT_TRUE(display->run(QStringLiteral("xdotool"), {QStringLiteral("sleep"), QStringLiteral("0.3")}));
    EXPECT_EQ(activeWindow(), editor->windowID()) << "showing the panel left the focus where it was";
    EXPECT_FALSE(panel.isActive());

    // On the next desktop the editor is gone and the panel is still there.
    ASSERT_TRUE(display->run(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return property(WId(editor->windowID().toULong()), "WM_STATE").contains(u"Iconic"_qs); }));
    EXPECT_TRUE(property(panel.winId(), "WM_STATE").contains(u"Normal"_qs));
    EXPECT_TRUE(panel.isExposed());
    ASSERT_TRUE(display->run(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("0")}));
    ASSERT_TRUE(waitUntil([&] { return property(WId(editor->windowID().toULong()), "WM_STATE").contains(u"Normal"_qs); }));

    // A click into it gives it the keyboard.
    ASSERT_TRUE(display->movePointer(panel.frame().center()));
    ASSERT_TRUE(display->run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == QString::number(panel.winId()); }));
    panel.orderOut();
    ASSERT_TRUE(waitUntil([&] { return !panel.isExposed(); }));
}

TEST_F(MeetingSidePanelX11Test, APanelMovedOffTheScreenComesBackInsideWhenShownAgain)
{
    ASSERT_TRUE(display->movePointer({2300, 300}));
    MeetingSidePanel panel(std::make_shared<FloatingWindowsX11>());
    panel.orderFront();
    ASSERT_TRUE(waitUntil([&] { return panel.isExposed() && panel.frame() == QRect(2364, 16, 340, 468); }));

    // The user drags it partly past the monitor's right and bottom edges.
    ASSERT_TRUE(
        display->run(QStringLiteral("xdotool"),
                     {QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(panel.winId()), u"2500"_qs, u"300"_qs}));
    ASSERT_TRUE(waitUntil([&] { return panel.frame().topLeft() == QPoint(2500, 300); })) << panel.frame().x() << "," << panel.frame().y();
    // The pointer elsewhere does not matter once the user placed it.
    ASSERT_TRUE(display->movePointer({500, 500}));
    panel.orderOut();
    ASSERT_TRUE(waitUntil([&] { return !panel.isExposed(); }));
    panel.orderFront();
    ASSERT_TRUE(waitUntil([&] { return panel.isExposed(); }));
    // Inside again, 8 free at the bottom: 500 − 8 − 468 = 24.
    EXPECT_TRUE(waitUntil([&] { return panel.frame() == QRect(1920 + 800 - 340, 24, 340, 468); }))
        << panel.frame().x() << "," << panel.frame().y() << " " << panel.width() << "x" << panel.height();

    // Hidden and shown again at once, it stays where it was (the toolkit's
    // own position can be stale right after a show).
    panel.orderOut();
    ASSERT_TRUE(waitUntil([&] { return !panel.isExposed(); }));
    panel.orderFront();
    ASSERT_TRUE(waitUntil([&] { return panel.isExposed(); }));
    EXPECT_TRUE(waitUntil([&] { return panel.frame() == QRect(1920 + 800 - 340, 24, 340, 468); }))
        << panel.frame().x() << "," << panel.frame().y();

    // Content set later fills the panel.
    QQuickItem content;
    panel.setContent(&content);
    EXPECT_EQ(content.parentItem(), panel.contentItem());
    EXPECT_EQ(content.size(), QSizeF(340, 468));
    panel.setContent(nullptr);
    EXPECT_EQ(content.parentItem(), nullptr);
}

// Counts the presses a window receives.
class PressWatch : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++count;
        return false;
    }
};

// Content that takes presses, as a button or a text field does.
class PressTaker : public QQuickItem {
public:
    PressTaker() { setAcceptedMouseButtons(Qt::LeftButton); }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

TEST_F(MeetingSidePanelX11Test, ItsBackgroundMovesItAndItsCornerResizesIt)
{
    ASSERT_TRUE(display->movePointer({300, 300}));
    MeetingSidePanel panel(std::make_shared<FloatingWindowsX11>());
    panel.orderFront();
    const QRect first(1920 - 340 - 16, 16, 340, 560);
    ASSERT_TRUE(waitUntil([&] { return panel.isExposed() && panel.frame() == first; }));

    PressWatch presses;
    panel.installEventFilter(&presses);
    // The window manager takes over the drag once the panel has seen the
    // press, a moment later on a busy machine: the pointer keeps moving to
    // the target until `reached` holds (or a bound passes), then lets go.
    const auto drag = [&](QPoint from, QPoint to, const std::function<bool()>& reached) {
        const auto xdotool = [&](QStringList arguments) { return display->run(QStringLiteral("xdotool"), arguments); };
        const int before = presses.count;
        if (!(display->movePointer(from) && xdotool({u"mousedown"_qs, u"1"_qs}) && waitUntil([&] { return presses.count > before; })))
            return false;
        const bool arrived = waitUntil([&] {
            return xdotool({u"mousemove"_qs, QString::number(from.x() + 5), QString::number(from.y() + 5)})
                && xdotool({u"mousemove"_qs, QString::number(to.x()), QString::number(to.y())}) && waitUntil(reached, std::chrono::milliseconds(200));
        });
        return xdotool({u"mouseup"_qs, u"1"_qs}) && arrived;
    };
    EXPECT_TRUE(drag(first.center(), first.center() + QPoint(-300, 200), [&] { return panel.frame() == first.translated(-300, 200); }))
        << panel.frame().x() << "," << panel.frame().y();

    const QRect moved = panel.frame();
    const QPoint corner = moved.topLeft() + QPoint(moved.width() - 4, moved.height() - 4);
    EXPECT_TRUE(drag(corner, corner + QPoint(60, 40), [&] { return panel.frame().size() == QSize(400, 600); }))
        << panel.width() << "x" << panel.height();
    EXPECT_EQ(panel.frame().topLeft(), moved.topLeft());

    // No smaller than 272 × 64, however far the corner goes.
    const QPoint grown = moved.topLeft() + QPoint(400 - 4, 600 - 4);
    EXPECT_TRUE(drag(grown, moved.topLeft() + QPoint(10, 10), [&] { return panel.frame().size() == QSize(272, 64); }))
        << panel.width() << "x" << panel.height();

    // A press that the content takes does not move the panel.
    PressTaker control;
    panel.setContent(&control);
    const QRect small = panel.frame();
    ASSERT_TRUE(drag(small.center(), small.center() + QPoint(200, 200), [] { return true; }));
    EXPECT_EQ(control.presses, 1);
    EXPECT_EQ(panel.frame(), small);
    panel.setContent(nullptr);
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    auto session = tavrik::test::XvfbSession::start({2720, 1080, true});
    tavrik::display = session.get();
    // The monitors exist before Qt connects, so it starts with both.
    if (session->isRunning()
        && !session->setMonitors({{QStringLiteral("left"), tavrik::kLeft, true}, {QStringLiteral("right"), tavrik::kRight, false}}))
        return 1;
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    return tavrik::test::runGuiTests(argc, argv, *session);
}
