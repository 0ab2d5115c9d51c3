// The screen routes against a private X display (Xvfb with openbox), windows
// in helper processes, and real text recognition.
#include "api/AIAccess.h"
#include "api/ScreenEyes.h"
#include "common/Clock.h"
#include "platform/identity/AppIdentity.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "platform/x11/ScreenPicturesX11.h"
#include "platform/x11/WindowListX11.h"
#include "support/XvfbSession.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <future>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::TestWindow;
using test::waitUntil;
using test::XvfbSession;

APIRequest request(const QString& method, QMap<QString, QString> query)
{
    APIRequest r;
    r.method = method;
    r.query = std::move(query);
    return r;
}

json bodyOf(const APIResponse& response)
{
    return json::parse(response.body.toStdString());
}

QColor colourAt(const QImage& image, QPoint p)
{
    return image.pixelColor(p);
}

class ScreenRoutesX11Test : public ::testing::Test {
protected:
    void SetUp() override { start({}); }

    void start(XvfbSession::Options options)
    {
        options.width = 1280;
        options.height = 800;
        x = XvfbSession::start(options);
        if (!x->isRunning())
            GTEST_SKIP() << x->skipReason().toStdString();
        auto identity = std::make_shared<const AppIdentity>(std::make_shared<const DesktopEntryIndex>(QStringList{}));
        eyes = std::make_unique<ScreenEyes>(ScreenEyes::Seams{std::make_shared<WindowListX11>(identity, x->display()),
                                                              std::make_shared<ScreenPicturesX11>(identity, x->display()), nullptr},
                                            access);
        access.setState({true, {QStringLiteral("tavrik-excluded")}, {QStringLiteral("payroll")}});
    }

    std::unique_ptr<TestWindow> window(const QString& wmClass, const QString& title, QColor color, QRect geometry)
    {
        return TestWindow::open({wmClass, title, color, geometry});
    }

    // Until the window manager lists every one of the titles.
    bool listed(const QStringList& titles)
    {
        return waitUntil([&] {
            QStringList seen;
            for (const auto& info : eyes->windows())
                seen.append(info.title);
            return std::all_of(titles.begin(), titles.end(), [&](const QString& t) { return seen.contains(t); });
        });
    }

    APIResponse get(const QString& sub, QMap<QString, QString> query = {})
    {
        return access.handle(request(QStringLiteral("GET"), std::move(query)), sub, *eyes);
    }

    static bool canRecognize() { return TextRecognizerTesseract::shared() != nullptr; }

    ManualClock clock;
    AIAccess access{clock};
    std::unique_ptr<XvfbSession> x;
    std::unique_ptr<ScreenEyes> eyes;
};

TEST_F(ScreenRoutesX11Test, BlockedWindowsAreNeverListedAndBlackInDisplayPictures)
{
    auto byApp = window(QStringLiteral("tavrik-excluded"), QStringLiteral("Vault"), Qt::red, QRect(60, 60, 300, 200));
    auto byTitle = window(QStringLiteral("tavrik-sheet"), QStringLiteral("Payroll 2026"), Qt::magenta, QRect(60, 420, 300, 200));
    auto open = window(QStringLiteral("tavrik-shown"), QStringLiteral("Notes"), Qt::green, QRect(700, 60, 300, 200));
    ASSERT_TRUE(byApp && byTitle && open);
    ASSERT_TRUE(listed({QStringLiteral("Vault"), QStringLiteral("Payroll 2026"), QStringLiteral("Notes")}));

    const json windows = bodyOf(get(QStringLiteral("windows")));
    QStringList titles;
    for (const auto& w : windows["windows"])
        titles.append(QString::fromStdString(w["title"].get<std::string>()));
    EXPECT_TRUE(titles.contains(QStringLiteral("Notes")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Vault")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Payroll 2026")));
    EXPECT_EQ(windows["displays"], 1);

    const ScreenEyes::Shot shot = eyes->shot(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(shot.image.size(), QSize(1280, 800));
    EXPECT_EQ(colourAt(shot.image, byApp->geometry().center()), QColor(Qt::black));
    EXPECT_EQ(colourAt(shot.image, byTitle->geometry().center()), QColor(Qt::black));
    EXPECT_EQ(colourAt(shot.image, open->geometry().center()), QColor(Qt::green));

    EXPECT_EQ(get(QStringLiteral("text"), {{"app", "tavrik-excluded"}}).status, 403);
    EXPECT_EQ(get(QStringLiteral("text"), {{"app", "tavrik-sheet"}}).status, 403);
}

TEST_F(ScreenRoutesX11Test, WindowPictureShowsNothingOfTheWindowsAboveIt)
{
    auto below = window(QStringLiteral("tavrik-shown"), QStringLiteral("Below"), Qt::green, QRect(100, 100, 400, 300));
    ASSERT_TRUE(below);
    auto above = window(QStringLiteral("tavrik-excluded"), QStringLiteral("Above"), Qt::red, QRect(300, 250, 400, 300));
    ASSERT_TRUE(above && above->raise());
    ASSERT_TRUE(listed({QStringLiteral("Below"), QStringLiteral("Above")}));
    ASSERT_TRUE(waitUntil([&] { return eyes->windows().front().title == QStringLiteral("Above"); }));

    const ScreenEyes::Shot shot = eyes->shot(QStringLiteral("tavrik-shown"), std::nullopt, std::nullopt);
    EXPECT_EQ(shot.frame, QRectF(below->geometry()));
    ASSERT_EQ(shot.image.size(), below->geometry().size());
    EXPECT_EQ(colourAt(shot.image, QPoint(20, 20)), QColor(Qt::green));
    const QPoint covered = above->geometry().topLeft() - below->geometry().topLeft() + QPoint(20, 20);
    EXPECT_EQ(colourAt(shot.image, covered), QColor(Qt::black));
}

TEST_F(ScreenRoutesX11Test, WithACompositingManagerAWindowPictureIsTheWindowsOwnPixels)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
        GTEST_SKIP() << "xcompmgr is not installed";
    QProcess compositor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), x->display());
    compositor.setProcessEnvironment(environment);
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted());

    auto below = window(QStringLiteral("tavrik-shown"), QStringLiteral("Below"), Qt::green, QRect(100, 100, 400, 300));
    ASSERT_TRUE(below);
    auto above = window(QStringLiteral("tavrik-shown-too"), QStringLiteral("Above"), Qt::red, QRect(300, 250, 400, 300));
    ASSERT_TRUE(above && above->raise());
    ASSERT_TRUE(listed({QStringLiteral("Below"), QStringLiteral("Above")}));

    // The compositor keeps each window's own picture, so the part another
    // window covers is there too, and nothing of the window above leaks in.
    const QPoint covered = above->geometry().topLeft() - below->geometry().topLeft() + QPoint(20, 20);
    ScreenEyes::Shot shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = eyes->shot(QStringLiteral("tavrik-shown"), QStringLiteral("Below"), std::nullopt);
        return colourAt(shot.image, covered) == QColor(Qt::green);
    })) << colourAt(shot.image, covered).name().toStdString();
    EXPECT_EQ(colourAt(shot.image, QPoint(20, 20)), QColor(Qt::green));
    compositor.kill();
    compositor.waitForFinished();
}

TEST_F(ScreenRoutesX11Test, TextIsReadAndASecretWithholdsThePicture)
{
    if (!canRecognize())
        GTEST_SKIP() << "Tesseract with English data is not installed";
    auto notes = window(QStringLiteral("tavrik-shown"), QStringLiteral("Notes"), Qt::white, QRect(100, 100, 700, 200));
    ASSERT_TRUE(notes && notes->showText(QStringLiteral("Deploy finished")));
    ASSERT_TRUE(listed({QStringLiteral("Notes")}));

    const json text = bodyOf(get(QStringLiteral("text"), {{"app", "tavrik-shown"}, {"boxes", "1"}}));
    ASSERT_EQ(text["lines"].size(), 1u) << text.dump();
    EXPECT_EQ(text["lines"][0]["text"], "Deploy finished");
    EXPECT_TRUE(notes->geometry().contains(text["lines"][0]["x"].get<int>(), text["lines"][0]["y"].get<int>()));
    EXPECT_EQ(text["redacted"], 0);
    EXPECT_TRUE(bodyOf(get(QStringLiteral("shot"), {{"app", "tavrik-shown"}}))["picture"].is_string());

    ASSERT_TRUE(notes->showText(QStringLiteral("key sk-ABCDEFGHJKLMNPQRSTUVWXYZ")));
    const json shot = bodyOf(get(QStringLiteral("shot"), {{"app", "tavrik-shown"}}));
    EXPECT_TRUE(shot["picture"].is_null()) << shot.dump();
    EXPECT_EQ(shot["withheld"], AIAccess::kWithheld.toStdString());
    ASSERT_EQ(shot["lines"].size(), 1u);
    EXPECT_TRUE(QString::fromStdString(shot["lines"][0].get<std::string>()).contains(QStringLiteral("[REDACTED]")));
}

TEST_F(ScreenRoutesX11Test, WaitFindsTextThatAppearsAfterThreeSeconds)
{
    if (!canRecognize())
        GTEST_SKIP() << "Tesseract with English data is not installed";
    auto term = window(QStringLiteral("tavrik-shown"), QStringLiteral("Terminal"), Qt::white, QRect(100, 100, 700, 200));
    ASSERT_TRUE(term);
    ASSERT_TRUE(listed({QStringLiteral("Terminal")}));

    auto reply = std::async(std::launch::async, [&] {
        return access.handle(request(QStringLiteral("POST"), {{"app", "tavrik-shown"}, {"text", "ready to merge"}}), QStringLiteral("wait"),
                             *eyes);
    });
    int seconds = 0;
    // The clock keeps going whatever happens, so the wait always ends (after
    // its 15 seconds at most) before the test does.
    while (reply.wait_for(5ms) != std::future_status::ready) {
        if (clock.pendingTimerCount() == 0)
            continue;
        if (seconds == 2) {
            EXPECT_TRUE(term->showText(QStringLiteral("Ready to merge")));
        }
        clock.advance(1s);
        ++seconds;
    }
    const json found = bodyOf(reply.get());
    EXPECT_EQ(found["found"], true) << found.dump();
    EXPECT_EQ(found["text"], "Ready to merge");
    EXPECT_TRUE(term->geometry().contains(found["x"].get<int>(), found["y"].get<int>()));
    EXPECT_EQ(seconds, 3);
}

class ScreenRoutesWithoutWindowManagerTest : public ScreenRoutesX11Test {
protected:
    void SetUp() override { start({.windowManager = false}); }
};

TEST_F(ScreenRoutesWithoutWindowManagerTest, RefusesPicturesWhenTheStackingListCannotBeRead)
{
    const APIResponse reply = get(QStringLiteral("text"));
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(bodyOf(reply), json({{"error", ScreenEyes::kNoPermission.toStdString()}}));
}

} // namespace
} // namespace tavrik
