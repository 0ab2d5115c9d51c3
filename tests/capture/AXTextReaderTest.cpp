#include "capture/AXTextReader.h"
#include "capture/SecureField.h"
#include "common/Text.h"

#include "platform/atspi/AccessibilityFake.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using Node = std::shared_ptr<AccessibleNodeFake>;
using R = AccessibleRole;

constexpr AXTextReader::Budget kBudget{1200, 28, 60000, 20000, 0.4, true, 1500};

Node window()
{
    auto w = std::make_shared<AccessibleNodeFake>(R::window);
    w->m_extents = QRect(0, 0, 800, 600);
    return w;
}

Node text(const Node& parent, R role, const QString& value, const QString& title = {})
{
    auto n = parent->add(role);
    if (!value.isNull())
        n->m_text = value;
    n->m_name = title;
    return n;
}

AXTextReader::Result read(const Node& root, AXTextReader::Budget budget = kBudget, const Clock& clock = Clock::system())
{
    return AXTextReader(budget, clock).read(AXElement(root));
}

TEST(AXTextReaderTest, CollectsTextRolesInWalkOrder)
{
    auto root = window();
    auto group = root->add(R::group);
    text(group, R::staticText, QStringLiteral(" Hello  "));
    text(group, R::checkBox, QString(), QStringLiteral("Remember me")); // no text: the title
    text(group, R::button, QStringLiteral("Send"), QStringLiteral("Send button")); // text wins over title
    text(root, R::heading, QStringLiteral("Second"));
    root->add(R::group)->m_name = QStringLiteral("containers give nothing");

    const auto result = read(root);
    EXPECT_EQ(result.text, QStringLiteral(" Hello  \nRemember me\nSend\nSecond"));
    EXPECT_EQ(result.elementsVisited, 7);
    EXPECT_FALSE(result.truncated);
    EXPECT_FALSE(result.sawSecureField);
    EXPECT_EQ(result.webAreaCharacters, 0);
}

TEST(AXTextReaderTest, PasswordFieldsAreNeverReadAndSkippedRolesHideTheirSubtree)
{
    auto root = window();
    auto password = text(root, R::secureTextField, QStringLiteral("hunter2"));
    text(password, R::staticText, QStringLiteral("under the password field"));
    text(root, R::textField, QStringLiteral("after the password"));
    auto toolbar = root->add(R::toolbar);
    text(toolbar, R::button, QStringLiteral("Bold"));
    text(toolbar, R::secureTextField, QStringLiteral("hidden in a toolbar"));

    auto result = read(root);
    EXPECT_EQ(result.text, QStringLiteral("after the password"));
    EXPECT_TRUE(result.sawSecureField);

    // A password field below a skipped role is never reached.
    auto other = window();
    auto menu = other->add(R::menuBar);
    text(menu, R::secureTextField, QStringLiteral("x"));
    text(other, R::staticText, QStringLiteral("visible"));
    result = read(other);
    EXPECT_EQ(result.text, QStringLiteral("visible"));
    EXPECT_FALSE(result.sawSecureField);
}

TEST(AXTextReaderTest, WebFieldsThatLookLikePasswordsAreLeftOut)
{
    const struct {
        const char* name;
        std::function<void(AccessibleNodeFake&)> setUp;
        bool secure;
    } table[] = {
        {"six bullets as placeholder", [](auto& n) { n.m_attributes[QStringLiteral("placeholder-text")] = QString(6, QChar(0x2022)); },
         true},
        {"two bullets as placeholder", [](auto& n) { n.m_attributes[QStringLiteral("placeholder-text")] = QString(2, QChar(0x2022)); },
         false},
        {"class name with Password inside",
         [](auto& n) { n.m_attributes[QStringLiteral("class")] = QStringLiteral("form-control loginPasswordInput"); }, true},
        {"Turkish title with capital S-cedilla", [](auto& n) { n.m_name = QStringLiteral("Şifre"); }, true},
        {"dom id", [](auto& n) { n.m_attributes[QStringLiteral("id")] = QStringLiteral("user_pwd"); }, true},
        {"labelled by a password label",
         [](auto& n) {
             auto label = std::make_shared<AccessibleNodeFake>(R::staticText);
             label->m_text = QStringLiteral("Your Passcode");
             n.m_labelledBy.push_back(label);
         },
         true},
        {"an ordinary search field", [](auto& n) { n.m_name = QStringLiteral("Search"); }, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        auto root = window();
        auto field = text(root, R::textField, QStringLiteral("field content"));
        row.setUp(*field);
        text(root, R::staticText, QStringLiteral("sibling"));
        const auto result = read(root);
        EXPECT_EQ(result.sawSecureField, row.secure);
        EXPECT_EQ(result.text, row.secure ? QStringLiteral("sibling") : QStringLiteral("field content\nsibling"));
    }
}

TEST(AXTextReaderTest, SecureFieldTestTable)
{
    using Set = std::function<void(SecureFieldAttributes&)>;
    const struct {
        const char* name;
        R role;
        Set set;
        bool secure;
    } table[] = {
        {"password role", R::secureTextField, [](auto&) {}, true},
        {"not a candidate role even with a password title", R::button, [](auto& a) { a.title = QStringLiteral("Password"); }, false},
        {"placeholder of three asterisks with blanks around", R::textField, [](auto& a) { a.placeholder = QStringLiteral(" \t***\u00A0"); },
         true},
        {"placeholder mixing masks and a letter", R::textField, [](auto& a) { a.placeholder = QStringLiteral("**a*"); }, false},
        {"description in German", R::comboBox, [](auto& a) { a.description = QStringLiteral("Ihr Kennwort"); }, true},
        {"labelling element's title", R::textArea, [](auto& a) { a.titleElementTitle = QStringLiteral("ПАРОЛЬ"); }, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        SecureFieldAttributes attributes;
        attributes.role = row.role;
        row.set(attributes);
        EXPECT_EQ(SecureFieldTest::isSecure(attributes), row.secure);
    }
}

TEST(AXTextReaderTest, ElementsOutsideTheWindowAreLeftOutButPasswordFieldsStillCount)
{
    auto root = window();
    auto outside = root->add(R::group);
    outside->m_extents = QRect(900, 0, 100, 100);
    text(outside, R::staticText, QStringLiteral("inside an outside container"));
    auto offscreenPassword = text(root, R::secureTextField, QStringLiteral("x"));
    offscreenPassword->m_extents = QRect(-500, -500, 50, 20);
    auto noFrame = text(root, R::staticText, QStringLiteral("no frame stays"));
    auto emptyFrame = text(root, R::staticText, QStringLiteral("empty frame stays"));
    emptyFrame->m_extents = QRect(900, 900, 0, 0);

    const auto result = read(root);
    EXPECT_EQ(result.text, QStringLiteral("no frame stays\nempty frame stays"));
    EXPECT_TRUE(result.sawSecureField);

    AXTextReader::Budget everything = kBudget;
    everything.visibleOnly = false;
    EXPECT_EQ(read(root, everything).text, QStringLiteral("inside an outside container\nno frame stays\nempty frame stays"));
}

TEST(AXTextReaderTest, Budgets)
{
    auto wide = window();
    for (int i = 0; i < 50; ++i)
        text(wide, R::staticText, QStringLiteral("item %1").arg(i));

    AXTextReader::Budget budget = kBudget;
    budget.maxElements = 10;
    auto result = read(wide, budget);
    EXPECT_EQ(result.elementsVisited, 10);
    EXPECT_FALSE(result.truncated);
    // Children beyond the element budget are not even fetched.
    EXPECT_LT(wide->shared().calls, 60);

    budget = kBudget;
    budget.maxTotalCharacters = 20;
    result = read(wide, budget);
    EXPECT_EQ(result.text, QStringLiteral("item 0\nitem 1\nitem 2\nitem 3"));
    EXPECT_TRUE(result.truncated);

    auto deep = window();
    auto node = deep;
    for (int i = 0; i < 5; ++i) {
        node = node->add(R::group);
        text(node, R::staticText, QStringLiteral("level %1").arg(i + 2));
    }
    budget = kBudget;
    budget.maxDepth = 3; // children of the elements at depth 0..2
    EXPECT_EQ(read(deep, budget).text, QStringLiteral("level 2\nlevel 3"));

    auto longPiece = window();
    text(longPiece, R::staticText, QString(30, u'x') + QStringLiteral("e\u0301")); // the 31st character is two code units
    budget = kBudget;
    budget.maxValueCharacters = 31;
    result = read(longPiece, budget);
    EXPECT_EQ(result.text, QString(30, u'x') + QStringLiteral("e\u0301"));
    EXPECT_FALSE(result.truncated);
    budget.maxValueCharacters = 30;
    result = read(longPiece, budget);
    EXPECT_EQ(result.text, QString(30, u'x'));
    EXPECT_TRUE(result.truncated);
}

TEST(AXTextReaderTest, TimeLimitStopsAtTheNextElementAndKeepsWhatWasRead)
{
    ManualClock clock;
    auto root = window();
    for (int i = 0; i < 10; ++i)
        text(root, R::staticText, QStringLiteral("piece %1").arg(i));
    // Each call into the application costs 10 ms.
    root->shared().onCall = [&clock] { clock.advance(std::chrono::milliseconds(10)); };
    AXTextReader::Budget budget = kBudget;
    budget.timeLimit = 0.3;
    const auto result = read(root, budget, clock);
    EXPECT_TRUE(result.truncated);
    EXPECT_GT(result.elementsVisited, 1);
    EXPECT_LT(result.elementsVisited, 11);
    EXPECT_EQ(result.text.split(u'\n').size(), result.elementsVisited - 1);
}

TEST(AXTextReaderTest, FrozenApplicationEndsTheWalk)
{
    auto root = window();
    text(root, R::staticText, QStringLiteral("first"));
    auto frozen = text(root, R::staticText, QStringLiteral("second"));
    for (int i = 0; i < 100; ++i)
        text(root, R::staticText, QStringLiteral("later %1").arg(i));
    frozen->m_freezes = true;
    const auto result = read(root);
    EXPECT_EQ(result.text, QStringLiteral("first"));
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.elementsVisited, 3);
}

TEST(AXTextReaderTest, LongTablesAreReadByTheirVisibleRows)
{
    auto root = window();
    auto table = root->add(R::table);
    std::vector<AccessibleNodePtr> shown;
    for (int i = 0; i < 5000; ++i) {
        auto cell = text(table, R::cell, QStringLiteral("row %1").arg(i));
        if (i >= 100 && i < 130)
            shown.push_back(cell);
    }
    table->m_visibleChildren = shown;
    const auto result = read(root);
    EXPECT_EQ(result.elementsVisited, 32);
    EXPECT_TRUE(result.text.startsWith(QStringLiteral("row 100\n")));
    EXPECT_TRUE(result.text.endsWith(QStringLiteral("\nrow 129")));

    table->m_visibleChildren = std::vector<AccessibleNodePtr>{}; // empty: every child, within the budget
    EXPECT_EQ(read(root).elementsVisited, 1200);
}

TEST(AXTextReaderTest, LongTextAreasAreReadByTheirVisibleRange)
{
    auto root = window();
    auto area = text(root, R::textArea, QString(100000, u'a'));
    area->m_visibleText = QStringLiteral("the part on screen");
    auto result = read(root);
    EXPECT_EQ(result.text, QStringLiteral("the part on screen"));
    EXPECT_FALSE(result.truncated);

    area->m_visibleText.reset();
    result = read(root);
    EXPECT_EQ(result.text, QString(20000, u'a'));
    EXPECT_TRUE(result.truncated);
}

TEST(AXTextReaderTest, WebAreaTextCountsSeparately)
{
    auto root = window();
    text(root, R::staticText, QStringLiteral("chrome"));
    auto web = root->add(R::webArea);
    auto section = web->add(R::group);
    text(section, R::staticText, QStringLiteral("page text"));
    text(section, R::link, QStringLiteral("a link"));
    const auto result = read(root);
    EXPECT_EQ(result.webAreaCharacters, 15);
    EXPECT_EQ(result.text, QStringLiteral("chrome\npage text\na link"));
}

// Browser windows as their toolkits lay them out on the accessibility bus
// (role names as AT-SPI reports them in brackets): everything but the page's
// document is the browser's own.
Node chromiumWindow()
{
    auto root = window();
    auto client = root->add(R::group); // [panel]
    auto titleBar = client->add(R::group);
    for (const char* button : {"Minimize", "Maximize", "Restore", "Close"})
        text(titleBar, R::button, QString::fromLatin1(button), QString::fromLatin1(button));
    text(titleBar, R::staticText, QString(), QStringLiteral("Untitled - Chromium"));
    auto toolbar = titleBar->add(R::toolbar); // [tool bar]
    text(toolbar, R::textField, QStringLiteral("file:///team.html"), QStringLiteral("Address and search bar"));
    auto contents = client->add(R::group);
    auto page = contents->add(R::webArea); // [document web]
    page->m_name = QStringLiteral("Team directory");
    // A heading and a paragraph hold the text of their text leaves too.
    text(text(page, R::heading, QStringLiteral("Quarterly kestrel review")), R::staticText, QStringLiteral("Quarterly kestrel review"));
    auto paragraph = text(page, R::staticText, QStringLiteral("Priya Raman and Hannah Okafor")); // [paragraph]
    text(paragraph, R::staticText, QStringLiteral("Priya Raman "));
    text(paragraph, R::staticText, QStringLiteral("and Hannah Okafor"));
    text(page, R::secureTextField, QStringLiteral("hunter2"));
    text(contents->add(R::group), R::staticText, QString(), QStringLiteral("Create split view"));
    auto infobar = client->add(R::window); // [alert]
    text(infobar->add(R::group), R::staticText, QStringLiteral("You are using an unsupported command-line flag"));
    auto strip = client->add(R::group)->add(R::tabGroup); // [page tab list]
    auto tab = strip->add(R::radioButton); // [page tab]
    tab->m_name = QStringLiteral("Team directory - Memory usage - 24.4 MB");
    text(tab, R::button, QString(), QStringLiteral("Mute tab"));
    text(client, R::button, QStringLiteral("New Tab"));
    auto hoverCard = client->add(R::other); // [tool tip]
    text(hoverCard, R::staticText, QStringLiteral("Memory usage - 24.4 MB"));
    return root;
}

Node firefoxWindow()
{
    auto root = window();
    text(root->add(R::menuBar), R::menuItem, QStringLiteral("File"));
    auto navigation = root->add(R::toolbar); // [tool bar] "Navigation"
    text(navigation, R::textField, QStringLiteral("example.org/team"), QStringLiteral("Search or enter address"));
    auto tabs = root->add(R::tabGroup);
    text(tabs, R::radioButton, QString(), QStringLiteral("Team directory"));
    text(tabs, R::button, QString(), QStringLiteral("Close Tab"));
    auto content = root->add(R::group); // [internal frame]
    auto page = content->add(R::webArea);
    text(page, R::heading, QStringLiteral("Quarterly kestrel review"));
    auto section = page->add(R::group); // [section]
    text(section, R::staticText, QStringLiteral("Priya Raman and Hannah Okafor"));
    text(section, R::secureTextField, QStringLiteral("hunter2"));
    auto status = root->add(R::group); // [status bar]
    text(status, R::staticText, QStringLiteral("Transferring data from example.org"));
    auto tip = root->add(R::other); // [tool tip]
    text(tip, R::staticText, QStringLiteral("Close Tab (Ctrl+W)"));
    return root;
}

TEST(AXTextReaderTest, TextRepeatedBelowTheElementThatHoldsItIsReadOnce)
{
    auto root = window();
    auto button = text(root, R::button, QString(), QStringLiteral("Remember this choice")); // GTK: a label inside
    text(button, R::staticText, QStringLiteral("Remember this choice"));
    auto paragraph = text(root, R::staticText, QStringLiteral("Hello  world")); // a link's place left out
    text(paragraph, R::staticText, QStringLiteral("Hello "));
    text(text(paragraph, R::link, QStringLiteral("the link")), R::staticText, QStringLiteral("the link"));
    text(paragraph, R::staticText, QStringLiteral(" world"));
    // Siblings and elements elsewhere repeat freely: that is what was shown.
    text(root, R::staticText, QStringLiteral("Hello "));
    EXPECT_EQ(read(root).text, QStringLiteral("Remember this choice\nHello  world\nthe link\nHello "));
}

TEST(AXTextReaderTest, APageOnlyReadKeepsThePageAndLeavesOutTheBrowsersOwnControls)
{
    const QString page = QStringLiteral("Quarterly kestrel review\nPriya Raman and Hannah Okafor");
    const struct {
        const char* browser;
        Node root;
    } cases[] = {{"chromium", chromiumWindow()}, {"firefox", firefoxWindow()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.browser);
        const auto whole = read(c.root);
        ASSERT_TRUE(whole.text.contains(page)) << whole.text.toStdString();

        const auto result = read(c.root, kBudget.forPage());
        EXPECT_EQ(result.text, page);
        EXPECT_EQ(result.webAreaCharacters, whole.webAreaCharacters);
        EXPECT_EQ(result.webAreaCharacters, graphemeCount(page) - 1); // the line feed is no piece
        EXPECT_TRUE(result.sawSecureField);
        // The controls' subtrees are not even walked.
        EXPECT_LT(result.elementsVisited, whole.elementsVisited);
    }

    // A browser window without a page (a dialog of its own) has no text.
    auto dialog = window();
    text(dialog, R::staticText, QStringLiteral("Clear browsing data?"));
    text(dialog, R::button, QStringLiteral("Cancel"));
    EXPECT_EQ(read(dialog, kBudget.forPage()).text, QString());
}

} // namespace
} // namespace tavrik
