#include "api/AIAccess.h"
#include "api/ScreenEyes.h"
#include "api/ScreenTestSupport.h"
#include "capture/Redactor.h"
#include "common/Clock.h"
#include "platform/desktop/ScreenPictures.h"
#include "platform/desktop/WindowList.h"
#include "platform/identity/AppIdentity.h"
#include "platform/ocr/TextRecognizerFake.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace tavrik {
namespace {

ScreenEyes::TextLine line(const QString& text, QRectF frame = QRectF(0, 0, 100, 10))
{
    return {text, frame};
}

QStringList textsOf(const std::vector<ScreenEyes::TextLine>& lines)
{
    QStringList out;
    for (const auto& l : lines)
        out.append(l.text);
    return out;
}

class ScreenEyesTest : public ::testing::Test, protected FakeScreen {
protected:
    void exclude(QSet<QString> ids, QStringList titles) { access.setState({true, std::move(ids), std::move(titles)}); }
    template <class F>
    int statusOf(F&& f)
    {
        try {
            f();
        } catch (const ScreenEyes::Failure& failure) {
            return failure.status;
        }
        return 0;
    }
};

TEST_F(ScreenEyesTest, ListsOnlyOrdinaryWindowsLargerThanFortyPixels)
{
    struct Case {
        QRect bounds;
        int layer;
        bool listed;
    } cases[] = {
        {QRect(0, 0, 41, 41), 0, true},
        {QRect(0, 0, 40, 300), 0, false},
        {QRect(0, 0, 300, 40), 0, false},
        {QRect(0, 0, 300, 300), 1, false}, // docks, menus, notifications
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounds.width() * 1000 + c.bounds.height());
        DesktopWindow w = desktopWindow(7, "org.example.app", "App", "Title", c.bounds);
        w.layer = c.layer;
        EXPECT_EQ(ScreenEyes::windowInfo(w, {}, {}).has_value(), c.listed);
    }
}

TEST_F(ScreenEyesTest, BlocksOwnExcludedPrivateAndTitleExcludedWindows)
{
    const QSet<QString> excludedIDs{QStringLiteral("org.example.vault")};
    const QStringList excludedTitles{QStringLiteral("SeCrEt"), QString()};
    struct Case {
        const char* name;
        DesktopWindow window;
        bool blocked;
    };
    DesktopWindow ownByPid = desktopWindow(1, "", "Tavrik", "Settings");
    ownByPid.pid = ::getpid();
    const Case cases[] = {
        {"own app id", desktopWindow(1, AppIdentity::ownAppID(), "Tavrik", "Home"), true},
        {"own process", ownByPid, true},
        {"excluded app", desktopWindow(1, "org.example.vault", "Vault", "Main"), true},
        {"excluded app id compared exactly", desktopWindow(1, "org.example.Vault", "Vault", "Main"), false},
        {"private browser window", desktopWindow(1, "org.mozilla.firefox", "Firefox", "News — Mozilla Firefox Private Browsing"), true},
        {"ordinary browser window", desktopWindow(1, "org.mozilla.firefox", "Firefox", "News — Mozilla Firefox"), false},
        {"excluded title word anywhere, any case", desktopWindow(1, "org.example.edit", "Editor", "my SECRET plan.txt"), true},
        {"empty title word blocks nothing", desktopWindow(1, "org.example.edit", "Editor", "notes.txt"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = ScreenEyes::windowInfo(c.window, excludedIDs, excludedTitles);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->blocked, c.blocked);
    }
}

TEST_F(ScreenEyesTest, ExclusionsAreReadFromThePolicyAtEachListing)
{
    list->setWindows({desktopWindow(1, "org.example.chat", "Chat", "Inbox")});
    EXPECT_FALSE(eyes.windows().at(0).blocked);
    exclude({QStringLiteral("org.example.chat")}, {});
    EXPECT_TRUE(eyes.windows().at(0).blocked);
}

TEST_F(ScreenEyesTest, WindowIsFoundByAppNamePartOrBundleIDIgnoringCase)
{
    list->setWindows({desktopWindow(1, "org.mozilla.firefox", "Firefox", "Docs"),
                      desktopWindow(2, "com.visualstudio.code", "Visual Studio Code", "main.cpp"),
                      desktopWindow(3, "com.visualstudio.code", "Visual Studio Code", "notes.md")});
    EXPECT_EQ(eyes.window(QStringLiteral("code"), std::nullopt).id, 2u);
    EXPECT_EQ(eyes.window(QStringLiteral("ORG.MOZILLA.FIREFOX"), std::nullopt).id, 1u);
    EXPECT_EQ(eyes.window(QStringLiteral("Code"), QStringLiteral("NOTES")).id, 3u);
}

TEST_F(ScreenEyesTest, MissingWindowNamesTheAppAndTitleAsSent)
{
    list->setWindows({desktopWindow(1, "org.example.edit", "Editor", "a.txt")});
    try {
        eyes.window(QStringLiteral("Mail"), std::nullopt);
        FAIL();
    } catch (const ScreenEyes::Failure& f) {
        EXPECT_EQ(f.status, 404);
        EXPECT_EQ(f.message, QStringLiteral("No visible window of Mail. Call list_windows to see what is open."));
    }
    try {
        eyes.window(QStringLiteral("Editor"), QStringLiteral("B.txt"));
        FAIL();
    } catch (const ScreenEyes::Failure& f) {
        EXPECT_EQ(f.status, 404);
        EXPECT_EQ(f.message, QStringLiteral("No visible window of Editor titled B.txt. Call list_windows to see what is open."));
    }
}

TEST_F(ScreenEyesTest, FirstMatchingWindowBlockedIsRefusedEvenWithAnOpenSibling)
{
    list->setWindows({desktopWindow(1, "org.mozilla.firefox", "Firefox", "Bank — Mozilla Firefox Private Browsing"),
                      desktopWindow(2, "org.mozilla.firefox", "Firefox", "Docs — Mozilla Firefox")});
    try {
        eyes.window(QStringLiteral("firefox"), std::nullopt);
        FAIL();
    } catch (const ScreenEyes::Failure& f) {
        EXPECT_EQ(f.status, 403);
        EXPECT_EQ(f.message, ScreenEyes::kPrivateWindow);
    }
    EXPECT_EQ(eyes.window(QStringLiteral("firefox"), QStringLiteral("docs")).id, 2u);
}

TEST_F(ScreenEyesTest, ShotFailuresCarryTheirStatus)
{
    list->setWindows({desktopWindow(1, "org.example.edit", "Editor", "a.txt")});
    pictures->setWindowPicture(ScreenPicturesFake::solid(400, 300));
    pictures->setDisplayPicture(ScreenPicturesFake::solid(1920, 1080));

    pictures->setContent(std::nullopt);
    EXPECT_EQ(statusOf([&] { eyes.shot(std::nullopt, std::nullopt, std::nullopt); }), 403);

    pictures->setContent(ShareableContent{{}, {QRect(0, 0, 1920, 1080)}}); // the window closed meanwhile
    try {
        eyes.shot(QStringLiteral("Editor"), std::nullopt, std::nullopt);
        FAIL();
    } catch (const ScreenEyes::Failure& f) {
        EXPECT_EQ(f.status, 404);
        EXPECT_EQ(f.message, ScreenEyes::kWindowClosed);
    }
    EXPECT_EQ(statusOf([&] { eyes.shot(std::nullopt, std::nullopt, -1); }), 404);
    EXPECT_EQ(statusOf([&] { eyes.shot(std::nullopt, std::nullopt, 1); }), 404);

    pictures->setContent(ShareableContent{{1}, {QRect(0, 0, 1920, 1080)}});
    pictures->setFails(true);
    try {
        eyes.shot(QStringLiteral("Editor"), std::nullopt, std::nullopt);
        FAIL();
    } catch (const ScreenEyes::Failure& f) {
        EXPECT_EQ(f.status, 500);
        EXPECT_EQ(f.message, ScreenEyes::kScreenshotFailed);
    }
}

TEST_F(ScreenEyesTest, DisplayShotBlacksOutBlockedWindowsOnTheMainDisplayFirst)
{
    exclude({QStringLiteral("org.example.vault")}, {});
    DesktopWindow popup = desktopWindow(4, "org.example.vault", "Vault", "Hint", QRect(0, 0, 30, 30));
    popup.layer = 1;
    list->setWindows({desktopWindow(1, "org.example.vault", "Vault", "Main"), desktopWindow(2, "org.example.edit", "Editor", "a.txt"),
                      desktopWindow(3, "org.example.vault", "Vault", "Gone"), popup});
    pictures->setContent(ShareableContent{{1, 2, 4}, {QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080)}});
    pictures->setDisplayPicture(ScreenPicturesFake::solid(1280, 1024));

    const ScreenEyes::Shot shot = eyes.shot(std::nullopt, QStringLiteral("ignored without app"), std::nullopt);
    EXPECT_EQ(pictures->lastDisplay(), QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(pictures->lastBlackWindows(), (std::vector<std::uint32_t>{1, 4})); // not listed, still black
    EXPECT_EQ(pictures->lastBlackApps(), QSet<QString>{QStringLiteral("org.example.vault")});
    EXPECT_EQ(shot.frame, QRectF(1920, 0, 1280, 1024));
    EXPECT_FALSE(shot.app);
    EXPECT_FALSE(shot.title);
}

TEST_F(ScreenEyesTest, LinesAreRedactedMappedToScreenAndInReadingOrder)
{
    // A 200x100 picture of a 400x200 window at (1000, 500): two screen units a pixel.
    ScreenEyes::Shot shot{ScreenEyes::image(*ScreenPicturesFake::solid(200, 100)), QRectF(1000, 500, 400, 200), QString("Editor"),
                          QString("a.txt")};
    ocr->setLines({{QStringLiteral("second row"), QRect(10, 60, 80, 11)},
                   {QStringLiteral("key sk-ABCDEFGHIJKLMNOPQRSTUVWX"), QRect(20, 10, 100, 20)}});
    const ScreenEyes::Lines read = eyes.lines(shot);
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.redacted, 1);
    EXPECT_EQ(read.lines[0].text, QStringLiteral("key ") + Redactor::kMarker);
    EXPECT_EQ(read.lines[0].frame, QRectF(1040, 520, 200, 40));
    EXPECT_EQ(read.lines[1].text, QStringLiteral("second row"));
    EXPECT_EQ(read.lines[1].frame, QRectF(1020, 620, 160, 22)); // 22 = 11 pixels, whole edges
    ASSERT_EQ(ocr->calls().size(), 1u);
    EXPECT_EQ(ocr->calls()[0].level, RecognitionLevel::accurate);
}

TEST_F(ScreenEyesTest, ReadingOrderGroupsRowsWithAHeightTolerance)
{
    struct Case {
        const char* name;
        std::vector<ScreenEyes::TextLine> lines;
        QStringList expected;
    };
    const Case cases[] = {
        {"5 high, centres 3 apart: one row (tolerance 4)",
         {line("right", QRectF(300, 13, 50, 5)), line("left", QRectF(10, 10, 50, 5))},
         {"left", "right"}},
        {"5 high, centres 5 apart: two rows",
         {line("lower", QRectF(10, 15, 50, 5)), line("upper", QRectF(300, 10, 50, 5))},
         {"upper", "lower"}},
        {"20 high, centres 9 apart: one row (tolerance 10)",
         {line("right", QRectF(300, 9, 50, 20)), line("left", QRectF(10, 0, 50, 20))},
         {"left", "right"}},
        // A chain of lines 4 apart: each pair is "one row", yet the first and
        // last are not; rows grow from their first line, so the order is
        // still total and well defined.
        {"chained centres",
         {line("c", QRectF(10, 8, 50, 5)), line("b", QRectF(200, 4, 50, 5)), line("a", QRectF(300, 0, 50, 5))},
         {"b", "a", "c"}},
        {"equal lines keep the recognizer's order", {line("one", QRectF(10, 0, 50, 5)), line("two", QRectF(10, 0, 50, 5))}, {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScreenEyes::TextLine> lines = c.lines;
        ScreenEyes::readingOrder(lines);
        EXPECT_EQ(textsOf(lines), c.expected);
    }
}

TEST_F(ScreenEyesTest, FindPrefersExactThenShortestContainingLine)
{
    const std::vector<ScreenEyes::TextLine> lines{line("Run tests now"), line("Tests"), line("  RUN TESTS\t"), line("run tests")};
    struct Case {
        const char* needle;
        std::optional<int> index;
    } cases[] = {
        {"run tests", 2}, // equal once trimmed, first in order
        {" TESTS ", 1}, // equal ignoring case and outer spaces
        {"tests n", 0}, // only contained
        {"un test", 3}, // shortest containing line ("run tests")
        {"   ", std::nullopt}, {"deploy", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        const auto found = ScreenEyes::find(QString::fromUtf8(c.needle), lines);
        ASSERT_EQ(found.has_value(), c.index.has_value());
        if (found) {
            EXPECT_EQ(found->text, lines[std::size_t(*c.index)].text);
        }
    }
    // Equally short containing lines: the earliest wins.
    const auto tie = ScreenEyes::find(QStringLiteral("ab"), {line("xab"), line("aby")});
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->text, QStringLiteral("xab"));
}

TEST_F(ScreenEyesTest, ErrorLinesByWordOrPattern)
{
    struct Case {
        QString text;
        bool kept;
    } cases[] = {
        {QStringLiteral("Build failed"), true},
        {QStringLiteral("Başarısız oldu"), true},
        {QStringLiteral("HTTP 502 from upstream"), true},
        {QStringLiteral("ENOENT: no such file"), true},
        {QStringLiteral("Uncaught TypeError: x is null"), true},
        {QStringLiteral("4040 items"), false},
        {QStringLiteral("EOF reached"), false},
        {QStringLiteral("All good"), false},
    };
    std::vector<ScreenEyes::TextLine> lines;
    QStringList expected;
    for (const Case& c : cases) {
        lines.push_back(line(c.text));
        if (c.kept)
            expected.append(c.text);
    }
    EXPECT_EQ(textsOf(ScreenEyes::errorLines(lines)), expected);
}

TEST_F(ScreenEyesTest, CropKeepsTheOverlapAndRefusesSlivers)
{
    // 800x600 pixels for a 400x300 window at (100, 100).
    const ScreenEyes::Shot shot{ScreenEyes::image(*ScreenPicturesFake::solid(800, 600)), QRectF(100, 100, 400, 300), QString("Editor"),
                                QString("a.txt")};
    const ScreenEyes::Shot half = ScreenEyes::crop(shot, QRectF(300, 50, 400, 100));
    EXPECT_EQ(half.frame, QRectF(300, 100, 200, 50));
    EXPECT_EQ(half.image.size(), QSize(400, 100));
    EXPECT_EQ(half.app, shot.app);

    for (const QRectF& sliver : {QRectF(0, 0, 50, 50), QRectF(100, 396, 200, 50), QRectF(496, 100, 50, 50)}) {
        try {
            ScreenEyes::crop(shot, sliver);
            ADD_FAILURE() << "cropped a sliver";
        } catch (const ScreenEyes::Failure& f) {
            EXPECT_EQ(f.status, 400);
            EXPECT_EQ(f.message, ScreenEyes::kRegionOutside);
        }
    }
    EXPECT_NO_THROW(ScreenEyes::crop(shot, QRectF(100, 395, 200, 50))); // 5 high
}

TEST_F(ScreenEyesTest, JpegScalesDownOnlyWhenWider)
{
    struct Case {
        QSize picture;
        int maxWidth;
        QSize expected;
    } cases[] = {
        {QSize(2880, 1801), 1024, QSize(1024, 640)}, // 1024 * 1801 / 2880 = 640.3
        {QSize(800, 600), 1024, QSize(800, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.width());
        const auto bytes =
            ScreenEyes::jpeg(ScreenEyes::image(*ScreenPicturesFake::solid(c.picture.width(), c.picture.height())), c.maxWidth);
        ASSERT_TRUE(bytes);
        const QImage decoded = QImage::fromData(*bytes, "JPEG");
        EXPECT_EQ(decoded.size(), c.expected);
    }
    EXPECT_FALSE(ScreenEyes::jpeg(QImage(), 1024));
}

TEST_F(ScreenEyesTest, WarmUpLoadsTheRecognizerOnce)
{
    eyes.warmUp();
    eyes.warmUp();
    QThreadPool::globalInstance()->waitForDone();
    eyes.warmUp();
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(ocr->calls().size(), 1u);
    EXPECT_EQ(ocr->calls()[0].level, RecognitionLevel::accurate);
}

} // namespace
} // namespace tavrik
