#include "api/AIAccess.h"
#include "api/ScreenEyes.h"
#include "api/ScreenTestSupport.h"
#include "capture/Redactor.h"
#include "common/Clock.h"
#include "common/Json.h"
#include "database/Database.h"
#include "platform/desktop/ScreenPictures.h"
#include "platform/desktop/WindowList.h"
#include "platform/ocr/TextRecognizerFake.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

APIRequest request(const QString& method, QMap<QString, QString> query = {}, QByteArray body = {})
{
    APIRequest r;
    r.method = method;
    r.query = std::move(query);
    r.body = std::move(body);
    return r;
}

json bodyOf(const APIResponse& response)
{
    return json::parse(response.body.toStdString());
}

// The screen as the tests set it: an editor window at (100, 100, 400, 300)
// whose picture is 400x300, a vault window excluded by the policy, one
// 1920x1080 display; text lines in picture pixels.
class AIAccessTest : public ::testing::Test, protected FakeScreen {
protected:
    void SetUp() override
    {
        access.setState({true, {QStringLiteral("org.example.vault")}, {}});
        list->setWindows({desktopWindow(1, "org.example.edit", "Editor", "a.txt"),
                          desktopWindow(2, "org.example.vault", "Vault", "Passwords", QRect(600, 100, 300, 300))});
        DesktopWindow front = desktopWindow(1, "org.example.edit", "Editor", "a.txt");
        list->setActiveWindow(front);
        pictures->setContent(ShareableContent{{1, 2}, {QRect(0, 0, 1920, 1080)}});
        pictures->setWindowPicture(ScreenPicturesFake::solid(400, 300));
        pictures->setDisplayPicture(ScreenPicturesFake::solid(1920, 1080));
        setLines({{QStringLiteral("Build failed"), QRect(10, 10, 100, 20)}, {QStringLiteral("All good"), QRect(10, 50, 80, 21)}});
    }

    void setLines(std::vector<RecognizedLine> lines) { ocr->setLines(std::move(lines)); }

    APIResponse get(const QString& sub, QMap<QString, QString> query = {}, QByteArray body = {})
    {
        return access.handle(request(QStringLiteral("GET"), std::move(query), std::move(body)), sub, eyes);
    }

    // Runs a wait, stepping the clock a second whenever the route pauses;
    // `beforeStep` sees how many seconds have passed so far.
    APIResponse wait(QMap<QString, QString> query, QByteArray body = {}, std::function<void(int)> beforeStep = {}, int* steps = nullptr)
    {
        auto reply = std::async(std::launch::async, [&] {
            return access.handle(request(QStringLiteral("POST"), std::move(query), std::move(body)), QStringLiteral("wait"), eyes);
        });
        int seconds = 0;
        while (reply.wait_for(1ms) != std::future_status::ready) {
            if (clock.pendingTimerCount() > 0) {
                if (beforeStep)
                    beforeStep(seconds);
                clock.advance(1s);
                ++seconds;
            }
        }
        if (steps)
            *steps = seconds;
        return reply.get();
    }
};

TEST_F(AIAccessTest, AccessOffRefusesEveryRequestBeforeLooking)
{
    access.setState({false, {}, {}});
    const std::pair<const char*, const char*> cases[] = {{"GET", "windows"}, {"GET", "nothing-here"}, {"POST", "wait"}, {"DELETE", "text"}};
    for (const auto& [method, sub] : cases) {
        SCOPED_TRACE(sub);
        const APIResponse reply = access.handle(request(QString::fromLatin1(method)), QString::fromLatin1(sub), eyes);
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(bodyOf(reply), json({{"error", AIAccess::kAccessOff.toStdString()}}));
    }
    EXPECT_EQ(pictures->pictures(), 0);
    EXPECT_EQ(list->listings(), 0);
}

TEST_F(AIAccessTest, MethodAndSubRouteMustBeInTheTable)
{
    const std::pair<const char*, const char*> cases[] = {{"GET", "wait"},       {"POST", "find"},      {"POST", "text"},
                                                         {"DELETE", "windows"}, {"GET", "screenshot"}, {"get", "text"}};
    for (const auto& [method, sub] : cases) {
        SCOPED_TRACE(std::string(method) + " " + sub);
        const APIResponse reply = access.handle(request(QString::fromLatin1(method)), QString::fromLatin1(sub), eyes);
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(bodyOf(reply), json({{"error", "Unknown screen route."}}));
    }
    EXPECT_EQ(pictures->pictures(), 0);
}

TEST_F(AIAccessTest, ParametersComeFromQueryThenBodyStringsThenBodyNumbers)
{
    const QByteArray body = R"({"app":"Body","empty":"","n":15,"f":2.5,"yes":true,"no":false,"list":[1],"nil":null,"obj":{}})";
    const json parsed = AIAccess::parseBody(request("GET", {}, body));
    const APIRequest r = request("GET", {{"app", ""}, {"title", "Query"}}, body);
    struct Case {
        const char* name;
        std::optional<QString> expected;
    } cases[] = {
        {"title", QStringLiteral("Query")},
        {"app", QStringLiteral("Body")},
        {"n", QStringLiteral("15")},
        {"f", QStringLiteral("2.5")},
        {"yes", QStringLiteral("1")},
        {"no", QStringLiteral("0")},
        {"empty", std::nullopt},
        {"list", std::nullopt},
        {"nil", std::nullopt},
        {"obj", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIAccess::param(r, parsed, QString::fromLatin1(c.name)), c.expected);
    }
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray()})
        EXPECT_EQ(AIAccess::parseBody(request("GET", {}, bad)), json::object());
}

TEST_F(AIAccessTest, TextRouteRepliesWithShotObjectLinesAndRedactedCount)
{
    setLines({{QStringLiteral("token sk-ABCDEFGHIJKLMNOPQRSTUVWX"), QRect(10, 10, 101, 21)}});
    const APIResponse reply = get("text", {{"app", "editor"}, {"boxes", "1"}});
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(bodyOf(reply),
              json({{"app", "Editor"},
                    {"title", "a.txt"},
                    {"frame", {{"x", 100}, {"y", 100}, {"width", 400}, {"height", 300}}},
                    {"lines", {{{"text", "token [REDACTED]"}, {"x", 160}, {"y", 120}}}},
                    {"redacted", 1}}));
    EXPECT_EQ(pictures->lastWindow(), 1u);
}

TEST_F(AIAccessTest, BoxesOnlyForOneOrTrue)
{
    const std::pair<QMap<QString, QString>, QByteArray> yes[] = {
        {{{"boxes", "1"}}, {}}, {{{"boxes", "true"}}, {}}, {{}, R"({"boxes": true})"}};
    for (const auto& [query, body] : yes)
        EXPECT_TRUE(bodyOf(get("text", query, body))["lines"][0].is_object());
    const std::pair<QMap<QString, QString>, QByteArray> no[] = {
        {{{"boxes", "TRUE"}}, {}}, {{{"boxes", "yes"}}, {}}, {{}, R"({"boxes": false})"}, {{}, {}}};
    for (const auto& [query, body] : no)
        EXPECT_TRUE(bodyOf(get("text", query, body))["lines"][0].is_string());
}

TEST_F(AIAccessTest, DisplayParameterPicksTheDisplayOrFails)
{
    EXPECT_EQ(bodyOf(get("text", {{"display", "abc"}}))["app"], "screen");
    EXPECT_EQ(bodyOf(get("text", {{"display", "abc"}}))["title"], "");
    EXPECT_EQ(pictures->lastDisplay(), QRect(0, 0, 1920, 1080));
    for (const char* bad : {"-1", "1"}) {
        const APIResponse reply = get("text", {{"display", bad}});
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(bodyOf(reply), json({{"error", "No such display."}}));
    }
}

TEST_F(AIAccessTest, WindowsRouteLeavesBlockedWindowsOut)
{
    const APIResponse reply = get("windows");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(bodyOf(reply),
              json({{"frontApp", "Editor"},
                    {"displays", 1},
                    {"windows",
                     {{{"app", "Editor"}, {"title", "a.txt"}, {"frame", {{"x", 100}, {"y", 100}, {"width", 400}, {"height", 300}}}}}}}));
    EXPECT_EQ(pictures->pictures(), 0);
    // Asked for by name, the blocked window is refused.
    EXPECT_EQ(get("text", {{"app", "vault"}}).status, 403);
}

TEST_F(AIAccessTest, WindowTitlesLeaveRedacted)
{
    const QString title = QStringLiteral("export OPENAI=sk-ABCDEFGHIJKLMNOPQRSTUVWX - Terminal");
    list->setWindows({desktopWindow(1, "org.example.term", "Terminal", title)});
    const std::string expected = "export OPENAI=[REDACTED] - Terminal";
    EXPECT_EQ(bodyOf(get("windows"))["windows"][0]["title"], expected);
    EXPECT_EQ(bodyOf(get("text", {{"app", "Terminal"}}))["title"], expected);
    EXPECT_EQ(bodyOf(get("text", {{"app", "Terminal"}, {"title", "OPENAI=sk-"}}))["app"], "Terminal") << "matching sees the title itself";
}

TEST_F(AIAccessTest, FindNeedsTextBeforeAnyPicture)
{
    const APIResponse missing = get("find", {{"text", ""}});
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(bodyOf(missing), json({{"error", "text is required."}}));
    EXPECT_EQ(pictures->pictures(), 0);

    EXPECT_EQ(bodyOf(get("find", {{"text", "   "}})), json({{"found", false}}));
    EXPECT_EQ(bodyOf(get("find", {{"text", "failed"}, {"app", "Editor"}})),
              json({{"found", true},
                    {"text", "Build failed"},
                    {"x", 160},
                    {"y", 120},
                    {"frame", {{"x", 110}, {"y", 110}, {"width", 100}, {"height", 20}}}}));
}

TEST_F(AIAccessTest, ErrorsRouteKeepsOnlyErrorLines)
{
    const json reply = bodyOf(get("errors"));
    EXPECT_EQ(reply["count"], 1);
    EXPECT_EQ(reply["lines"], json({"Build failed"}));
    EXPECT_EQ(reply["app"], "screen");
}

TEST_F(AIAccessTest, ChangesComparesWithTheLastLookOfTheSameKey)
{
    const json first = bodyOf(get("changes", {{"app", "Editor"}}));
    EXPECT_EQ(first["first"], true);
    EXPECT_EQ(first["lines"], json({"Build failed", "All good"}));
    const QDateTime firstAt = clock.now();

    clock.advance(5s);
    // Same lines, swapped on screen: no change.
    setLines({{QStringLiteral("All good"), QRect(10, 10, 80, 20)}, {QStringLiteral("Build failed"), QRect(10, 50, 100, 20)}});
    const json second = bodyOf(get("changes", {{"app", "Editor"}, {"boxes", "1"}}));
    EXPECT_EQ(second["unchanged"], true);
    EXPECT_EQ(second["added"], json::array());
    EXPECT_EQ(second["removed"], json::array());
    EXPECT_EQ(second["since"], firstAt.toUTC().toString(Qt::ISODate).toStdString());
    EXPECT_FALSE(second.contains("lines"));

    // The same app spelled otherwise is another key.
    EXPECT_EQ(bodyOf(get("changes", {{"app", "editor"}}))["first"], true);

    // A text call sets the baseline too.
    setLines({{QStringLiteral("Deployed"), QRect(10, 10, 80, 20)}});
    get("text", {{"app", "Editor"}});
    setLines({{QStringLiteral("Deployed"), QRect(10, 10, 80, 20)}, {QStringLiteral("Done"), QRect(10, 50, 80, 20)}});
    const json third = bodyOf(get("changes", {{"app", "Editor"}}));
    EXPECT_EQ(third["added"], json({"Done"}));
    EXPECT_EQ(third["removed"], json::array());
}

TEST_F(AIAccessTest, ChangeMemoryForgetsTheOldestOfNineKeys)
{
    for (int i = 0; i < 9; ++i)
        get("text", {{"app", i == 0 ? QStringLiteral("Editor") : QStringLiteral("edit") + QString::number(i)}});
    // Only the first key's app exists; the others failed with 404 and stored nothing.
    EXPECT_FALSE(bodyOf(get("changes", {{"app", "Editor"}})).contains("first"));

    for (int i = 1; i <= 8; ++i)
        access.remember(QStringLiteral("key") + QString::number(i), {});
    EXPECT_EQ(bodyOf(get("changes", {{"app", "Editor"}}))["first"], true);
}

TEST_F(AIAccessTest, DiffTreatsListsAsMultisets)
{
    struct Case {
        const char* name;
        QStringList old, now, added, removed;
    } cases[] = {
        {"swapped", {"a", "b"}, {"b", "a"}, {}, {}},
        {"twice then once", {"a", "a", "b"}, {"a", "b"}, {}, {"a"}},
        {"added and removed keep order", {"x", "a", "y"}, {"c", "a", "d"}, {"c", "d"}, {"x", "y"}},
        {"empty before", {}, {"a"}, {"a"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AIAccess::Diff d = AIAccess::diff(c.old, c.now);
        EXPECT_EQ(d.added, c.added);
        EXPECT_EQ(d.removed, c.removed);
    }
}

TEST_F(AIAccessTest, ShotCropsOnlyWithAllFourNumbers)
{
    const json whole = bodyOf(get("shot", {{"app", "Editor"}, {"x", "150"}, {"y", "150"}, {"width", "100"}}));
    EXPECT_EQ(whole["frame"], json({{"x", 100}, {"y", 100}, {"width", 400}, {"height", 300}}));
    EXPECT_EQ(whole["pictureWidth"], 400);
    const QImage decoded = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(whole["picture"].get<std::string>())));
    EXPECT_EQ(decoded.size(), QSize(400, 300));

    const json cut = bodyOf(get("shot", {{"app", "Editor"}, {"x", "150.5"}, {"y", "150"}, {"width", "100"}, {"height", "inf"}}));
    EXPECT_EQ(cut["frame"]["width"], 400) << "a non-finite number counts as absent";

    const json cropped = bodyOf(get("shot", {{"app", "Editor"}, {"x", "150.7"}, {"y", "150"}, {"width", "100"}, {"height", "50"}}));
    EXPECT_EQ(cropped["frame"], json({{"x", 150}, {"y", 150}, {"width", 100}, {"height", 50}}));

    for (const char* y : {"1000", "396"}) { // outside; overlapping by 4 rows only
        const APIResponse reply = get("shot", {{"app", "Editor"}, {"x", "100"}, {"y", y}, {"width", "100"}, {"height", "50"}});
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(bodyOf(reply), json({{"error", "The region is outside the picture."}}));
    }
}

TEST_F(AIAccessTest, ShotWithASecretSendsOnlyRedactedText)
{
    // The secret sits in the picture's top half only.
    ocr->setAnswer([](const RecognitionImage& image, const QRect&, RecognitionLevel) {
        std::vector<RecognizedLine> lines{{QStringLiteral("deploy log"), QRect(0, image.height - 20, 60, 15)}};
        if (image.height == 300)
            lines.push_back({QStringLiteral("key sk-ABCDEFGHIJKLMNOPQRSTUVWX"), QRect(0, 10, 200, 15)});
        return lines;
    });
    const json withheld = bodyOf(get("shot", {{"app", "Editor"}, {"boxes", "1"}}));
    EXPECT_TRUE(withheld["picture"].is_null());
    EXPECT_EQ(withheld["withheld"], AIAccess::kWithheld.toStdString());
    EXPECT_EQ(withheld["lines"], json({"key [REDACTED]", "deploy log"}));
    EXPECT_FALSE(withheld.contains("pictureWidth"));

    const json lower = bodyOf(get("shot", {{"app", "Editor"}, {"x", "100"}, {"y", "300"}, {"width", "400"}, {"height", "100"}}));
    EXPECT_TRUE(lower["picture"].is_string());
    EXPECT_FALSE(lower.contains("withheld"));
}

TEST_F(AIAccessTest, ShotMaxWidthIsBounded)
{
    pictures->setDisplayPicture(ScreenPicturesFake::solid(2880, 1620));
    pictures->setContent(ShareableContent{{1, 2}, {QRect(0, 0, 2880, 1620)}});
    struct Case {
        const char* maxWidth;
        int expected;
    } cases[] = {{"100", 320}, {"5000", 2048}, {"abc", 1024}, {"1.5", 1024}, {"", 1024}, {"640", 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxWidth);
        const json reply = bodyOf(get("shot", {{"maxWidth", c.maxWidth}}));
        EXPECT_EQ(reply["pictureWidth"], c.expected);
        const QImage decoded = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(reply["picture"].get<std::string>())));
        EXPECT_EQ(decoded.width(), c.expected);
    }
}

TEST_F(AIAccessTest, FailuresBecomeErrorReplies)
{
    ocr->setFails(true);
    const APIResponse reply = get("text");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(bodyOf(reply), json({{"error", "recognition failed"}}));

    pictures->setContent(std::nullopt);
    const APIResponse denied = get("windows");
    EXPECT_EQ(denied.status, 200) << "the window list needs no picture";
    const APIResponse noPermission = get("text");
    EXPECT_EQ(noPermission.status, 403);
    EXPECT_EQ(bodyOf(noPermission), json({{"error", ScreenEyes::kNoPermission.toStdString()}}));
}

TEST_F(AIAccessTest, WaitFindsTextThatAppearsAfterThreeSeconds)
{
    const Clock::MonotonicTime start = clock.monotonicNow();
    ocr->setAnswer([&](const RecognitionImage&, const QRect&, RecognitionLevel) {
        std::vector<RecognizedLine> lines{{QStringLiteral("Running"), QRect(10, 10, 80, 20)}};
        if (clock.monotonicNow() - start >= 3s)
            lines.push_back({QStringLiteral("Tests passed"), QRect(10, 50, 100, 20)});
        return lines;
    });
    int steps = 0;
    const APIResponse reply = wait({{"app", "Editor"}, {"text", "tests passed"}}, {}, {}, &steps);
    EXPECT_EQ(bodyOf(reply), json({{"found", true}, {"text", "Tests passed"}, {"x", 160}, {"y", 160}}));
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(ocr->calls().size(), 4u);
}

TEST_F(AIAccessTest, WaitGivesUpAtTheTimeoutItReports)
{
    struct Case {
        const char* timeout;
        int waitedSeconds;
        int looks;
    } cases[] = {{"500", 120, 120}, {"2.7", 2, 3}, {"", 15, 15}, {"nan", 15, 15}, {"-inf", 15, 15}, {"0", 0, 1}, {"-3", -3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        const int before = int(ocr->calls().size());
        const json reply = bodyOf(wait({{"text", "never"}, {"timeout", c.timeout}}));
        EXPECT_EQ(reply, json({{"found", false}, {"waitedSeconds", c.waitedSeconds}, {"lastProblem", ""}}));
        EXPECT_EQ(int(ocr->calls().size()) - before, c.looks);
    }
}

TEST_F(AIAccessTest, WaitKeepsTheLastMissingWindowProblemAndRetries)
{
    const json gone = bodyOf(wait({{"app", "Terminal"}, {"text", "done"}, {"timeout", "2"}}));
    EXPECT_EQ(gone["found"], false);
    EXPECT_EQ(gone["lastProblem"], "No visible window of Terminal. Call list_windows to see what is open.");

    // The app opens two seconds in and shows the text.
    const json opened = bodyOf(wait({{"app", "Terminal"}, {"text", "done"}}, {}, [&](int seconds) {
        if (seconds == 2) {
            list->setWindows({desktopWindow(9, "org.example.term", "Terminal", "bash")});
            pictures->setContent(ShareableContent{{9}, {QRect(0, 0, 1920, 1080)}});
            setLines({{QStringLiteral("done"), QRect(0, 0, 40, 20)}});
        }
    }));
    EXPECT_EQ(opened["found"], true);
}

TEST_F(AIAccessTest, WaitEndsAtOnceOnOtherFailures)
{
    int steps = -1;
    const APIResponse blocked = wait({{"app", "Vault"}, {"text", "x"}}, {}, {}, &steps);
    EXPECT_EQ(blocked.status, 403);
    EXPECT_EQ(steps, 0);

    const APIResponse missing = wait({}, R"({"text": ""})");
    EXPECT_EQ(missing.status, 400);

    // Body members count as well as query items.
    const json viaBody = bodyOf(wait({}, R"({"text": "build", "timeout": 0})"));
    EXPECT_EQ(viaBody["found"], true);
}

TEST_F(AIAccessTest, CancelledWaitAnswers500)
{
    Cancellation cancel;
    auto reply = std::async(std::launch::async, [&] {
        return access.handle(request("POST", {{"text", "never"}}), QStringLiteral("wait"), eyes, cancel);
    });
    while (clock.pendingTimerCount() == 0)
        std::this_thread::sleep_for(1ms);
    cancel.cancel();
    const APIResponse answered = reply.get();
    EXPECT_EQ(answered.status, 500);
    EXPECT_EQ(bodyOf(answered), json({{"error", "cancelled"}}));
}

TEST_F(AIAccessTest, ApplySettingsNeedsBothSwitchesAndWarmsUpOnce)
{
    struct Case {
        bool screen, api, see;
    } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        access.applySettings(c.screen, c.api, {"a", "b", "a"}, {"Secret"}, &eyes);
        const AIAccess::State state = access.state();
        EXPECT_EQ(state.see, c.see);
        EXPECT_EQ(state.excludedBundleIDs, (QSet<QString>{"a", "b"}));
        EXPECT_EQ(state.excludedTitles, QStringList{"Secret"});
    }
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(ocr->calls().size(), 1u);
    access.applySettings(false, true, {}, {}, &eyes);
    access.applySettings(true, true, {}, {}, &eyes);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(ocr->calls().size(), 1u) << "switching off and on again warms up only once";
}

TEST_F(AIAccessTest, RouteAnswersExactlyThreeComponentsUnderScreen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto database = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), std::nullopt);
    APIRouter::Providers providers;
    providers.database = [database] { return database; };
    APIRouter router(SecureBytes(reinterpret_cast<const std::uint8_t*>("t0k"), 3), providers, clock);
    router.addRoute(AIAccess::route(std::shared_ptr<ScreenEyes>(&eyes, [](ScreenEyes*) {}), access));
    const auto call = [&](const QByteArray& method, const QByteArray& target) {
        const auto parsed = APIRequest::parse(method + ' ' + target + " HTTP/1.1\r\nAuthorization: Bearer t0k\r\n\r\n");
        return router.route(*parsed);
    };

    EXPECT_EQ(bodyOf(call("GET", "/v1/screen/find?text=all%20GOOD"))["text"], "All good");
    EXPECT_EQ(call("POST", "/v1/screen/wait").status, 400);
    for (const char* other : {"/v1/screen", "/v1/screen/windows/more", "/v2/screen/windows"}) {
        SCOPED_TRACE(other);
        const APIResponse reply = call("GET", other);
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(bodyOf(reply), json({{"error", APIRouter::kUnknownRoute.toStdString()}}));
    }
}

} // namespace
} // namespace tavrik
