#include "capture/AXTextReader.h"
#include "capture/TextExtractor.h"
#include "capture/WindowContext.h"

#include "platform/atspi/AccessibilityAtspi.h"
#include "platform/atspi/AccessibilitySwitchDBus.h"
#include "platform/x11/WindowListX11.h"
#include "support/AtspiSession.h"
#include "support/XvfbSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using test::AccessibleFixture;
using test::AtspiSession;
using test::XvfbSession;

// One desktop and one accessibility bus for the whole program: libatspi
// connects once per process.
class AccessibilityReadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_x = XvfbSession::start().release();
        if (s_x->isRunning())
            AtspiSession::shared();
    }
    static void TearDownTestSuite()
    {
        delete s_x;
        s_x = nullptr;
    }

    void SetUp() override
    {
        if (!s_x->isRunning())
            GTEST_SKIP() << s_x->skipReason().toStdString();
        if (!AtspiSession::shared()->isRunning())
            GTEST_SKIP() << AtspiSession::shared()->skipReason().toStdString();
    }

    std::unique_ptr<AccessibleFixture> open(const AccessibleFixture::Options& options)
    {
        QString why;
        auto fixture = AccessibleFixture::open(*AtspiSession::shared(), options, &why);
        if (!fixture)
            ADD_FAILURE() << why.toStdString();
        return fixture;
    }

    // The application element of the fixture, once it has registered.
    AccessibleNodePtr application(qint64 pid)
    {
        AccessibleNodePtr app;
        test::waitUntil([&] { return (app = m_accessibility->application(pid)) != nullptr; }, std::chrono::seconds(10));
        return app;
    }

    static inline XvfbSession* s_x = nullptr;
    std::shared_ptr<AccessibilityAtspi> m_accessibility = std::make_shared<AccessibilityAtspi>();
};

TEST_F(AccessibilityReadTest, ReadsTheWindowButNeverThePasswordAndOnlyVisibleRows)
{
    AccessibleFixture::Options options;
    options.title = QStringLiteral("Fixture report");
    options.labels = {QStringLiteral("Quarterly report for Ayşe"), QStringLiteral("Second label line")};
    options.body = QStringLiteral("The text view says hello.\nIt has two lines.");
    options.password = QStringLiteral("hunter2-secret-value");
    options.rows = 500;
    auto fixture = open(options);
    ASSERT_TRUE(fixture);
    AccessibleNodePtr app = application(fixture->pid());
    ASSERT_TRUE(app);
    const AXElement window = ContextProvider::frontWindowElement(AXElement(app));
    ASSERT_TRUE(window);
    EXPECT_EQ(window.title(), QStringLiteral("Fixture report"));

    AXTextReader::Budget budget = TextExtractor::kFrontBudget;
    budget.timeLimit = 10; // this test is about content, not speed
    const AXTextReader::Result result = AXTextReader(budget).read(window);
    EXPECT_TRUE(result.text.contains(QStringLiteral("Quarterly report for Ayşe"))) << result.text.toStdString();
    EXPECT_TRUE(result.text.contains(QStringLiteral("Second label line")));
    EXPECT_TRUE(result.text.contains(QStringLiteral("The text view says hello.\nIt has two lines.")));
    EXPECT_TRUE(result.text.contains(QStringLiteral("plain entry text")));
    EXPECT_FALSE(result.text.contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(result.sawSecureField);
    // The table shows about eight of its 500 rows.
    EXPECT_TRUE(result.text.contains(QStringLiteral("Row 0\nvalue 0")));
    EXPECT_TRUE(result.text.contains(QStringLiteral("Row 3\n")));
    EXPECT_FALSE(result.text.contains(QStringLiteral("Row 40\n")));
    EXPECT_FALSE(result.text.contains(QStringLiteral("Row 499")));
    EXPECT_LT(result.elementsVisited, 120);
    EXPECT_FALSE(result.truncated);
}

TEST_F(AccessibilityReadTest, FrontContextKnowsTheAppTitleAndAFocusedPasswordField)
{
    AccessibleFixture::Options options;
    options.title = QStringLiteral("Login form");
    options.labels = {QStringLiteral("Sign in")};
    options.password = QStringLiteral("correct horse");
    auto fixture = open(options);
    ASSERT_TRUE(fixture);
    ASSERT_TRUE(application(fixture->pid()));
    auto windows = std::make_shared<WindowListX11>();
    auto accessibilitySwitch = std::make_shared<AccessibilitySwitchDBus>();
    ContextProvider provider(windows, m_accessibility, accessibilitySwitch);

    ASSERT_TRUE(fixture->command(QStringLiteral("focus password")));
    std::optional<WindowContext> context;
    ASSERT_TRUE(test::waitUntil([&] {
        context = provider.frontmostContext(true);
        return context && context->pid == fixture->pid() && context->secureFieldFocused;
    })) << "the focused password field was not seen";
    EXPECT_EQ(context->windowTitle, QStringLiteral("Login form"));
    EXPECT_FALSE(context->bundleID.isEmpty());
    EXPECT_FALSE(context->url.has_value());
    EXPECT_FALSE(context->isPrivateWindow);
    EXPECT_TRUE(provider.privacyProbe(true).secureFieldFocused);

    ASSERT_TRUE(fixture->command(QStringLiteral("focus entry")));
    ASSERT_TRUE(test::waitUntil([&] { return !provider.privacyProbe(true).secureFieldFocused; }));
    // Without accessibility the title still comes from the window manager.
    context = provider.frontmostContext(false);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->windowTitle, QStringLiteral("Login form"));
    EXPECT_FALSE(context->secureFieldFocused);
    // The session switch was on already, so quitting leaves it on.
    provider.restoreAccessibility();
    EXPECT_EQ(accessibilitySwitch->isEnabled(), std::optional<bool>(true));
}

TEST_F(AccessibilityReadTest, AFrozenApplicationCostsOneTimeoutNotOnePerCall)
{
    AccessibleFixture::Options options;
    options.grid = 200;
    auto fixture = open(options);
    ASSERT_TRUE(fixture);
    ASSERT_TRUE(application(fixture->pid()));
    fixture->freeze(true);
    QElapsedTimer timer;
    timer.start();
    const AXElement app(m_accessibility->application(fixture->pid()));
    const AXElement window = ContextProvider::frontWindowElement(app);
    const AXTextReader::Result result = AXTextReader(TextExtractor::kFrontBudget).read(window ? window : app);
    const qint64 elapsed = timer.elapsed();
    fixture->freeze(false);
    EXPECT_LE(result.elementsVisited, 1);
    EXPECT_TRUE(result.text.isEmpty());
    // One timed-out call (0.25 s), where the library's default would block 15 s
    // and then 0.8 s for every further call.
    EXPECT_LT(elapsed, 2000);
}

// GTK's bridge logs a critical warning for every text call on an element
// without the text interface (buttons, check boxes): such elements give their
// name instead, and the application's log stays clean.
TEST_F(AccessibilityReadTest, AsksForTextOnlyWhereTheElementOffersIt)
{
    AccessibleFixture::Options options;
    options.title = QStringLiteral("Preferences");
    options.labels = {QStringLiteral("Synchronise the archive nightly")};
    options.buttons = {QStringLiteral("Remember this choice")};
    auto fixture = open(options);
    ASSERT_TRUE(fixture);
    AccessibleNodePtr app = application(fixture->pid());
    ASSERT_TRUE(app);
    fixture->standardError(); // whatever start-up printed
    AXTextReader::Budget budget = TextExtractor::kFrontBudget;
    budget.timeLimit = 10;
    const AXTextReader::Result result = AXTextReader(budget).read(ContextProvider::frontWindowElement(AXElement(app)));
    EXPECT_TRUE(result.text.contains(QStringLiteral("Synchronise the archive nightly"))) << result.text.toStdString();
    EXPECT_TRUE(result.text.contains(QStringLiteral("Remember this choice")));
    const QString warnings = fixture->standardError();
    EXPECT_FALSE(warnings.contains(QStringLiteral("ATK_IS_TEXT"))) << warnings.toStdString();
}

// A local page in Chromium, read as the extractor reads a browser: the
// page's words and none of the browser's title bar, tabs or tool tips.
TEST_F(AccessibilityReadTest, AChromiumWindowIsReadAsItsPageAlone)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "Chromium is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile page(dir.filePath(QStringLiteral("team.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!doctype html><title>Team directory</title><h1>Quarterly kestrel review</h1>"
               "<p>Attendees: Priya Raman, Hannah Okafor, Tomasz Wielgus and Beatrix Quennell.</p>"
               "<p>The zebrafish pipeline moved to Thursday.</p>");
    page.close();

    QProcessEnvironment environment = AtspiSession::shared()->environment();
    environment.insert(QStringLiteral("HOME"), dir.path());
    QProcess browser;
    browser.setProcessEnvironment(environment);
    browser.setStandardOutputFile(QProcess::nullDevice());
    browser.setStandardErrorFile(QProcess::nullDevice());
    // Chromium exposes its pages only when told to, and as root only without
    // its sandbox.
    QStringList arguments{QStringLiteral("--force-renderer-accessibility"),
                          QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--no-default-browser-check"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--password-store=basic"),
                          QStringLiteral("--window-size=1000,700")};
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    arguments << QStringLiteral("file://") + page.fileName();
    browser.start(chromium, arguments);
    ASSERT_TRUE(browser.waitForStarted(10'000));
    const auto stop = qScopeGuard([&] {
        browser.terminate();
        if (!browser.waitForFinished(10'000)) {
            browser.kill();
            browser.waitForFinished(5000);
        }
    });

    AXTextReader::Budget budget = TextExtractor::kFrontBudget.forPage();
    budget.timeLimit = 10; // this test is about content, not speed
    AXTextReader::Result result;
    AXTextReader::Result whole;
    const bool read = test::waitUntil(
        [&] {
            const AXElement window = ContextProvider::frontWindowElement(AXElement(m_accessibility->application(browser.processId())));
            result = AXTextReader(budget).read(window);
            budget.pageOnly = false;
            whole = AXTextReader(budget).read(window);
            budget.pageOnly = true;
            return result.text.contains(QStringLiteral("zebrafish"));
        },
        std::chrono::seconds(40));
    ASSERT_TRUE(read) << "the page never showed: " << result.text.toStdString();
    for (const char* word : {"Quarterly kestrel review", "Priya Raman", "Hannah Okafor", "Tomasz Wielgus", "Beatrix Quennell"})
        EXPECT_TRUE(result.text.contains(QString::fromLatin1(word))) << word;
    // Chromium repeats a heading's text in its text leaf: read once.
    EXPECT_EQ(result.text.count(QStringLiteral("Quarterly kestrel review")), 1) << result.text.toStdString();
    EXPECT_EQ(result.webAreaCharacters, whole.webAreaCharacters);
    // The whole window holds the browser's own words; the page read none.
    EXPECT_TRUE(whole.text.contains(QStringLiteral("Minimize")) || whole.text.contains(QStringLiteral("Memory usage")))
        << whole.text.toStdString();
    for (const char* chrome : {"Minimize", "Maximize", "Close", "Untitled", "Chromium", "Mute tab", "Create split view", "Memory usage",
                               "New Tab", "unsupported command-line flag"})
        EXPECT_FALSE(result.text.contains(QString::fromLatin1(chrome))) << chrome << " in " << result.text.toStdString();
}

// Reads run on the pipeline's thread while Qt's main thread waits in its
// event loop. GTK, like Chromium, offers a direct connection, which libatspi
// hands to GLib's default context: when the main thread took the replies,
// reads timed out although the application answered at once.
TEST_F(AccessibilityReadTest, ReadsOnAWorkerThreadGetEveryReplyWhileTheMainLoopWaits)
{
    AccessibleFixture::Options options;
    options.title = QStringLiteral("Tide tables");
    options.labels = {QStringLiteral("High water at dawn near the northern rocks")};
    auto fixture = open(options);
    ASSERT_TRUE(fixture);
    ASSERT_TRUE(application(fixture->pid()));

    constexpr int kReads = 100;
    std::atomic<int> failed{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        AXTextReader::Budget budget = TextExtractor::kFrontBudget;
        budget.timeLimit = 10; // only a timed-out call may cut a read short
        for (int i = 0; i < kReads; ++i) {
            const AXElement window = ContextProvider::frontWindowElement(AXElement(m_accessibility->application(fixture->pid())));
            const AXTextReader::Result result = AXTextReader(budget).read(window);
            if (!window || !window.responsive() || !result.text.contains(QStringLiteral("High water at dawn")))
                ++failed;
        }
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    reader.join();
    EXPECT_EQ(failed, 0) << "of " << kReads << " reads";
}

} // namespace
} // namespace tavrik
