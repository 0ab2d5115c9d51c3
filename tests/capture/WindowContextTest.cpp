#include "capture/WindowContext.h"

#include "platform/atspi/AccessibilityFake.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using R = AccessibleRole;

TEST(PrivateWindowDetectorTest, TellsPrivateWindowsByTitle)
{
    const struct {
        const char* app;
        const char* title;
        bool isPrivate;
    } table[] = {
        {"google-chrome", "New Tab - Google Chrome (Incognito)", true},
        {"google-chrome", "Inbox - google chrome (Gizli)", true}, // any word, any case
        {"google-chrome", "Inbox - Google Chrome (Work) (2)", false}, // a second group after it
        {"chromium", "Docs - Chromium (Work profile)", true}, // a profile name counts too
        {"brave-browser", "Page - Brave (Private)", true},
        {"firefox-esr", "Mozilla Firefox Private Browsing", true},
        {"firefox", "Bank — Mozilla Firefox (PRIVATE BROWSING)", true},
        {"firefox", "Özel Dolaşma - Mozilla Firefox", true},
        {"firefox", "Release notes (Private) — Mozilla Firefox", true}, // a marker, even where it misleads
        {"firefox", "Release notes (Private beta) — Mozilla Firefox", false},
        {"firefox", "   ", false},
        {"google-chrome", "", false},
        {"org.gnome.TextEditor", "notes (Incognito)", false}, // not a browser
        {"firefox", "Mozilla Firefox", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(PrivateWindowDetector::isPrivateWindow(QString::fromUtf8(row.app), QString::fromUtf8(row.title)), row.isPrivate);
    }
    EXPECT_EQ(PrivateWindowDetector::markers().size(), 34);
}

TEST(ContextProviderTest, LooksLikeURL)
{
    const struct {
        const char* text;
        bool url;
    } table[] = {
        {"example.com/path", true},
        {" example.com ", true},
        {"exam.", false},
        {"word", false},
        {"two words.com", false},
        {"a.bc", true},
        {"a.b", false},
        {"x://y", true},
        {"", false},
        {"localhost/x.y", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ContextProvider::looksLikeURL(QString::fromUtf8(row.text)), row.url);
    }
}

class ContextProviderFixture : public ::testing::Test {
protected:
    static constexpr qint64 kOwnPid = 100;

    DesktopWindow window(qint64 pid, const char* app, const char* title, QRect bounds, int layer = 0)
    {
        return DesktopWindow{std::uint32_t(pid * 10 + m_next++),
                             pid,
                             QString::fromLatin1(app),
                             QString::fromLatin1(app).toUpper(),
                             QString::fromUtf8(title),
                             bounds,
                             layer};
    }

    std::shared_ptr<AccessibleNodeFake> app(qint64 pid)
    {
        auto root = std::make_shared<AccessibleNodeFake>(R::application);
        root->m_pid = pid;
        m_accessibility->setApplication(pid, root);
        return root;
    }

    std::shared_ptr<WindowListFake> m_windows = std::make_shared<WindowListFake>();
    std::shared_ptr<AccessibilityFake> m_accessibility = std::make_shared<AccessibilityFake>();
    std::shared_ptr<AccessibilitySwitchFake> m_switch = std::make_shared<AccessibilitySwitchFake>();
    ContextProvider m_provider{m_windows, m_accessibility, m_switch, kOwnPid};
    int m_next = 0;
};

TEST_F(ContextProviderFixture, FrontContextFromAccessibilityAndTheWindowManager)
{
    // This process in front: nothing.
    m_windows->setActiveWindow(window(kOwnPid, "com.tavrik.Tavrik", "Tavrik", {0, 0, 800, 600}));
    EXPECT_FALSE(m_provider.frontmostContext(true));
    EXPECT_EQ(m_provider.privacyProbe(true), ContextProvider::PrivacyProbe{});

    // A browser: title and address through accessibility, focused password field.
    const DesktopWindow front = window(7, "google-chrome", "wm title", {0, 0, 800, 600});
    m_windows->setActiveWindow(front);
    auto root = app(7);
    auto inactive = root->add(R::window);
    inactive->m_name = QStringLiteral("Other window");
    auto active = root->add(R::window);
    active->m_name = QStringLiteral("Bank - Google Chrome");
    active->m_states.active = true;
    auto document = active->add(R::webArea);
    // Chromium keeps the address among the document interface's attributes.
    document->m_documentAttributes[QStringLiteral("URI")] = QStringLiteral("https://bank.example/login");
    auto field = active->add(R::textField);
    field->m_states.focused = true;
    field->m_attributes[QStringLiteral("placeholder-text")] = QStringLiteral("••••••");

    auto context = m_provider.frontmostContext(true);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->pid, 7);
    EXPECT_EQ(context->bundleID, QStringLiteral("google-chrome"));
    EXPECT_EQ(context->appName, QStringLiteral("GOOGLE-CHROME"));
    EXPECT_EQ(context->windowTitle, QStringLiteral("Bank - Google Chrome"));
    EXPECT_EQ(context->url, std::optional<QString>(QStringLiteral("https://bank.example/login")));
    EXPECT_TRUE(context->secureFieldFocused);
    EXPECT_FALSE(context->isPrivateWindow);
    // The first trusted read turned the session switch on; quitting turns it off again.
    EXPECT_EQ(m_switch->m_enabled, std::optional<bool>(true));
    m_provider.restoreAccessibility();
    EXPECT_EQ(m_switch->m_enabled, std::optional<bool>(false));

    // As an object attribute it counts too.
    document->m_documentAttributes.clear();
    document->m_attributes[QStringLiteral("DocURL")] = QStringLiteral("https://bank.example/statements");
    EXPECT_EQ(m_provider.frontmostContext(true)->url, std::optional<QString>(QStringLiteral("https://bank.example/statements")));

    // Without the address attribute, the address bar is found.
    document->m_attributes.clear();
    auto toolbar = active->add(R::group);
    auto bar = toolbar->add(R::textField);
    bar->m_text = QStringLiteral("bank.example/account");
    EXPECT_EQ(m_provider.frontmostContext(true)->url, std::optional<QString>(QStringLiteral("bank.example/account")));

    // Not trusted: the window manager's title, no address, no password flag.
    m_windows->setActiveWindow(window(7, "google-chrome", "Docs - Google Chrome (Incognito)", {0, 0, 800, 600}));
    context = m_provider.frontmostContext(false);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->windowTitle, QStringLiteral("Docs - Google Chrome (Incognito)"));
    EXPECT_FALSE(context->url);
    EXPECT_FALSE(context->secureFieldFocused);
    EXPECT_TRUE(context->isPrivateWindow);
    EXPECT_EQ(m_provider.privacyProbe(false), (ContextProvider::PrivacyProbe{true, false}));
}

TEST_F(ContextProviderFixture, BrowsersTheUserOrTheHealthCheckSwitchedOffAreNotRead)
{
    EXPECT_TRUE(m_provider.canReadAX(QStringLiteral("google-chrome")));
    m_provider.setDisabledBrowsers({QStringLiteral("google-chrome"), QStringLiteral("firefox")});
    EXPECT_FALSE(m_provider.canReadAX(QStringLiteral("google-chrome")));
    EXPECT_TRUE(m_provider.canReadAX(QStringLiteral("firefox"))); // only the Chromium family is switched
    m_provider.setDisabledBrowsers({});
    EXPECT_TRUE(m_provider.canReadAX(QStringLiteral("google-chrome")));
    m_provider.demoteBrowser(QStringLiteral("chromium"));
    m_provider.demoteBrowser(QStringLiteral("chromium"));
    EXPECT_FALSE(m_provider.canReadAX(QStringLiteral("chromium")));
    EXPECT_EQ(m_provider.demotedBrowsers(), QSet<QString>{QStringLiteral("chromium")});
    EXPECT_TRUE(m_provider.canReadAX(QStringLiteral("org.gnome.TextEditor")));
}

TEST_F(ContextProviderFixture, ListsOtherWindowsFrontToBack)
{
    // Cascaded, each showing beside the ones in front of it.
    m_windows->setWindows({
        window(7, "editor", "front", {0, 0, 800, 600}), // the front window: skipped once
        window(kOwnPid, "com.tavrik.Tavrik", "ours", {40, 40, 800, 600}),
        window(8, "dock", "panel", {0, 1040, 1920, 40}, 1), // not layer 0
        window(9, "small", "tiny", {120, 120, 199, 400}), // 199 wide
        window(7, "editor", "second editor window", {160, 160, 800, 600}),
        window(10, "excluded", "secret", {200, 200, 800, 600}),
        window(11, "firefox", "Mozilla Firefox Private Browsing", {240, 240, 800, 600}),
        window(12, "terminal", "shell", {1800, 0, 400, 300}), // mostly on the second display: not in the main picture
        window(13, "viewer", "last", {280, 280, 800, 600}),
    });
    // The front window named by its process alone: its first window is skipped.
    const auto others = m_provider.otherVisibleWindows(0, 7, {QStringLiteral("excluded")}, 3);
    ASSERT_EQ(others.size(), 3u);
    EXPECT_EQ(others[0].title, QStringLiteral("second editor window"));
    EXPECT_EQ(others[1].title, QStringLiteral("Mozilla Firefox Private Browsing"));
    EXPECT_TRUE(others[1].isPrivate);
    EXPECT_EQ(others[2].title, QStringLiteral("last"));

    const auto onSecond = m_provider.visibleWindows({}, 4, QRect(1920, 0, 1920, 1080));
    ASSERT_EQ(onSecond.size(), 1u);
    EXPECT_EQ(onSecond[0].title, QStringLiteral("shell")); // exactly half its area
    EXPECT_EQ(m_provider.windowFrame(7), std::optional<QRect>(QRect(0, 0, 800, 600)));
    EXPECT_FALSE(m_provider.windowFrame(99));
}

// What shows within a window's bounds is its own only where no window in
// front of it, ours, a dock or its own app's, covers it with its frame.
TEST_F(ContextProviderFixture, AWindowIsCoveredByTheFramesOfTheWindowsInFrontOfIt)
{
    DesktopWindow front = window(7, "editor", "front", {100, 100, 800, 600});
    front.frame = QRect(96, 80, 808, 624); // a title bar and borders
    const DesktopWindow dock = window(8, "dock", "panel", {0, 0, 1920, 40}, 1);
    const DesktopWindow ours = window(kOwnPid, "com.tavrik.Tavrik", "ours", {700, 500, 300, 200});
    const DesktopWindow terminal = window(9, "terminal", "shell", {500, 300, 800, 600});
    const DesktopWindow second = window(7, "editor", "second editor window", {0, 0, 400, 300});
    m_windows->setWindows({dock, ours, front, terminal, second});

    const auto area = m_provider.windowArea(terminal.id, 0);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->bounds, terminal.bounds);
    EXPECT_EQ(area->covered, (std::vector<QRect>{QRect(700, 500, 300, 200), QRect(500, 300, 404, 404)}));
    // Two windows of one process: the one named, covered by the other.
    const auto named = m_provider.windowArea(second.id, 7);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->title, QStringLiteral("second editor window"));
    EXPECT_EQ(named->covered, (std::vector<QRect>{QRect(0, 0, 400, 40), QRect(96, 80, 304, 220)}));
    // Unnamed: the process's front-most window, as windowFrame() finds it.
    EXPECT_EQ(m_provider.windowArea(0, 7)->title, QStringLiteral("front"));
    EXPECT_EQ(m_provider.windowArea(0, 7)->covered, std::vector<QRect>{QRect(700, 500, 200, 200)}) << "ours lies over it";
    EXPECT_FALSE(m_provider.windowArea(12345, 7)) << "a named window that is not listed is not on screen";

    const auto others = m_provider.otherVisibleWindows(0, 7, {}, 3);
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0].covered, area->covered);
    EXPECT_EQ(others[1].covered, named->covered);
}

// Three windows piled under the front one, a terminal beside it and a
// second window of the front window's process below: what shows is offered,
// and the front window is told from its sibling by its window, not by its
// process, whichever of the two has the keyboard.
TEST_F(ContextProviderFixture, OtherWindowsAreTheOnesThatShowAndNotTheFrontWindow)
{
    const DesktopWindow upper = window(7, "editor", "upper editor window", {0, 0, 1000, 700});
    const DesktopWindow piled[] = {
        window(20, "notes", "piled 1", {100, 100, 600, 400}),
        window(21, "chat", "piled 2", {200, 150, 700, 500}),
        window(22, "mail", "piled 3", {0, 0, 1000, 700}),
    };
    const DesktopWindow terminal = window(9, "terminal", "beside", {1000, 0, 900, 700});
    const DesktopWindow lower = window(7, "editor", "lower editor window", {0, 700, 1000, 340});
    m_windows->setWindows({upper, piled[0], piled[1], piled[2], terminal, lower});

    const auto titles = [](const std::vector<ContextProvider::VisibleWindow>& windows) {
        QStringList list;
        for (const auto& w : windows)
            list << w.title;
        return list;
    };
    const struct {
        const char* name;
        std::uint32_t frontID;
        QStringList others;
    } table[] = {
        {"the upper window in front", upper.id, {QStringLiteral("beside"), QStringLiteral("lower editor window")}},
        {"the lower window focused", lower.id, {QStringLiteral("upper editor window"), QStringLiteral("beside")}},
        {"no window named: its process's first", 0, {QStringLiteral("beside"), QStringLiteral("lower editor window")}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(titles(m_provider.otherVisibleWindows(row.frontID, 7, {}, 3)), row.others);
    }
    // The limit counts only windows that show.
    EXPECT_EQ(titles(m_provider.otherVisibleWindows(upper.id, 7, {}, 1)), QStringList{QStringLiteral("beside")});
    EXPECT_EQ(titles(m_provider.visibleWindows({}, 4, QRect(0, 0, 1920, 1080))),
              (QStringList{QStringLiteral("upper editor window"), QStringLiteral("beside"), QStringLiteral("lower editor window")}));

    // Covered whole, whether by one window or by several together.
    const struct {
        std::vector<QRect> parts;
        bool whole;
    } cover[] = {
        {{QRect(0, 0, 100, 100)}, true},
        {{QRect(0, 0, 50, 100), QRect(50, 0, 50, 100)}, true},
        {{QRect(0, 0, 50, 100), QRect(51, 0, 49, 100)}, false}, // a column shows between them
        {{QRect(0, 0, 100, 60), QRect(0, 40, 60, 60), QRect(50, 50, 60, 60)}, true},
        {{QRect(-10, -10, 200, 99)}, false}, // the last row shows
        {{}, false},
    };
    for (const auto& row : cover) {
        SCOPED_TRACE(row.parts.size());
        EXPECT_EQ(ContextProvider::coversWhole(row.parts, QRect(0, 0, 100, 100)), row.whole);
    }
}

// A notification bubble, a menu or a tooltip is no window to read, and what
// shows under it is its own, not the windows' below.
TEST_F(ContextProviderFixture, PopupsCoverTheWindowsUnderThemAndAreNeverReadThemselves)
{
    DesktopWindow bubble = window(50, "notifier", "", {1500, 40, 400, 100}, 1);
    bubble.popup = true;
    DesktopWindow menu = window(51, "editor", "", {300, 20, 250, 400}, 1);
    menu.popup = true;
    const DesktopWindow editor = window(7, "editor", "editor", {1000, 0, 900, 700});
    const DesktopWindow terminal = window(9, "terminal", "shell", {0, 0, 1100, 700});
    m_windows->setWindows({bubble, menu, editor, terminal});
    m_windows->setActiveWindow(editor);

    EXPECT_EQ(m_provider.windowArea(editor.id, 7)->covered, std::vector<QRect>{QRect(1500, 40, 400, 100)});
    const auto others = m_provider.otherVisibleWindows(editor.id, 7, {}, 3);
    ASSERT_EQ(others.size(), 1u) << "popups are not offered as windows";
    EXPECT_EQ(others[0].title, QStringLiteral("shell"));
    EXPECT_EQ(others[0].covered, (std::vector<QRect>{QRect(300, 20, 250, 400), QRect(1000, 0, 100, 700)}));
    EXPECT_EQ(m_provider.visibleWindows({}, 4, QRect(0, 0, 1920, 1080)).size(), 2u);
}

// _NET_CLIENT_LIST alone runs in mapping order: nothing says which window
// lies over which, so only the active window is read, and only the popups,
// known to lie on top, are painted out of it.
TEST_F(ContextProviderFixture, AListWithoutStackingOrderIsReadAsItsActiveWindowAlone)
{
    DesktopWindow bubble = window(50, "notifier", "", {1500, 40, 400, 100}, 1);
    bubble.popup = true;
    const DesktopWindow mappedFirst = window(9, "terminal", "mapped first", {0, 0, 1100, 700});
    const DesktopWindow active = window(7, "editor", "active", {1000, 0, 900, 700});
    const DesktopWindow mappedLast = window(11, "viewer", "mapped last", {200, 200, 800, 600});
    m_windows->setWindows({bubble, mappedFirst, active, mappedLast});
    m_windows->setActiveWindow(active);
    m_windows->setStacked(false);

    const auto area = m_provider.windowArea(active.id, 7);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->covered, std::vector<QRect>{QRect(1500, 40, 400, 100)}) << "painted by an order nobody knows";
    EXPECT_TRUE(m_provider.otherVisibleWindows(active.id, 7, {}, 3).empty());
    const auto onMain = m_provider.visibleWindows({}, 4, QRect(0, 0, 1920, 1080));
    ASSERT_EQ(onMain.size(), 1u);
    EXPECT_EQ(onMain[0].title, QStringLiteral("active"));
    EXPECT_TRUE(m_provider.visibleWindows({}, 4, QRect(1920, 0, 1920, 1080)).empty());
}

TEST_F(ContextProviderFixture, FindsAnotherWindowsElementByTitleThenPosition)
{
    auto root = app(8);
    auto first = root->add(R::window);
    first->m_name = QStringLiteral("Notes");
    first->m_extents = QRect(10, 10, 500, 400);
    auto second = root->add(R::window);
    second->m_name = QStringLiteral("Untitled");
    second->m_extents = QRect(300, 200, 500, 400);

    ContextProvider::VisibleWindow byTitle{8, "editor", "Editor", "Untitled", QRect(0, 0, 500, 400), false};
    EXPECT_EQ(m_provider.axWindow(byTitle).raw(), second);
    ContextProvider::VisibleWindow byPlace{8, "editor", "Editor", "", QRect(301, 201, 500, 400), false};
    EXPECT_EQ(m_provider.axWindow(byPlace).raw(), second);
    ContextProvider::VisibleWindow nowhere{8, "editor", "Editor", "Gone", QRect(700, 700, 500, 400), false};
    EXPECT_FALSE(m_provider.axWindow(nowhere));
}

} // namespace
} // namespace tavrik
