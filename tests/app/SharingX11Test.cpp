// Sharing as a person uses it, inside the running application state on a
// private X display with openbox, clicked with xdotool: the Library card
// links the account by a code (the approval page goes to the browser, the
// second poll approves), the meetings window's sheet keeps a meeting's page
// in the library and invites someone, the link is copied with our own mark,
// and the card removes the page again. A local HTTPS server is the sharing
// site; the state trusts it through the environment's CA file.
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/SettingsServices.h"
#include "app/WindowManager.h"
#include "capture/ClipboardWatcher.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/RecordingStore.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"
#include "storage/KeychainKey.h"
#include "support/HttpsTestServer.h"
#include "support/QuickClick.h"
#include "support/XvfbSession.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/settings/SettingsView.h"
#include "AppStateFixture.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace tavrik {
namespace {

using test::HttpsTestServer;
using test::waitUntil;
using Kind = WindowManager::Kind;
using json = nlohmann::json;
using namespace std::chrono_literals;

test::XvfbSession* display = nullptr;

using test::pause;

// The sharing site: the link flow approves at its second poll; one meeting
// page that can be read, shared and deleted.
struct Site {
    std::mutex mutex;
    int polls = 0;
    bool created = false;
    json invites = json::array();
    QString origin; // set once the server runs

    HttpsTestServer::Response answer(const HttpsTestServer::Request& request)
    {
        std::lock_guard lock(mutex);
        const auto reply = [](int status, const json& body) {
            return HttpsTestServer::Response{status, {{"Content-Type", "application/json"}}, QByteArray::fromStdString(body.dump()), {}};
        };
        const QByteArray path = request.path;
        if (path == "/api/app/link/start")
            return reply(200, {{"code", "KX7PQ2MZ"}, {"pollToken", "poll-1"}, {"url", (origin + "/link/KX7PQ2MZ").toStdString()}});
        if (path == "/api/app/link/poll") {
            if (++polls < 2)
                return reply(200, {{"pending", true}});
            return reply(200, {{"token", "library-token-1"}, {"email", "ana@example.org"}});
        }
        const bool authorised = request.headers.value("authorization") == "Bearer library-token-1";
        if (!authorised)
            return reply(401, {{"error", "Sign in again."}});
        if (path == "/api/share" && request.method == "POST") {
            created = true;
            return reply(200, {{"slug", "pg1"}, {"url", (origin + "/r/pg1").toStdString()}});
        }
        if (path == "/api/share/pg1" && request.method == "GET" && created)
            return reply(200,
                         {{"slug", "pg1"},
                          {"title", "Budget review"},
                          {"visibility", invites.empty() ? "private" : "people"},
                          {"url", (origin + "/r/pg1").toStdString()},
                          {"views", 0},
                          {"invites", invites}});
        if (path == "/api/share/pg1/invites" && request.method == "POST") {
            const json body = json::parse(request.body.toStdString());
            for (const auto& email : body.at("emails"))
                invites.push_back({{"email", email}, {"viewed", false}});
            return reply(200, {{"invites", invites}});
        }
        if (path == "/api/share/pg1" && request.method == "DELETE") {
            created = false;
            return reply(200, {{"deleted", true}});
        }
        return reply(404, {{"error", "Not found."}});
    }
};

class SharingX11Test : public test::AppStateFixture {
protected:
    SharingX11Test()
        : AppStateFixture(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime).toUTC())
    {
    }

    void SetUp() override
    {
        if (!display->isRunning())
            GTEST_SKIP() << display->skipReason().toStdString();
        AppStateFixture::SetUp();
        m_server = HttpsTestServer::start([this](const HttpsTestServer::Request& request) { return m_site.answer(request); });
        if (!m_server)
            GTEST_SKIP() << HttpsTestServer::skipReason().toStdString();
        m_site.origin = QStringLiteral("https://127.0.0.1:%1").arg(m_server->port());
        m_settings->setShareSiteBase(m_site.origin);
        m_settings->setShareUploadHost(QStringLiteral("localhost"));
        AppEnvironment environment = quietEnvironment();
        environment.caFile = m_server->caFile().toLocal8Bit();
        environment.urlOpener = m_opener;
        environment.clipboardWriter = m_clipboard;
        m_state = makeState(std::move(environment));
        ASSERT_TRUE(m_state->prepareStorage());
        ASSERT_TRUE(m_state->database());
    }

    void TearDown() override
    {
        // The windows go while the models they show are still there.
        for (const Kind kind : {Kind::home, Kind::settings})
            m_windows.discard(kind);
        pause(100);
        m_state.reset();
        m_server.reset();
        // The fixture takes the state down before the window manager's
        // engine (the program does it the other way round), and Qt 6.4's
        // engine then crashes sweeping the sheets' popups; this process runs
        // one test, so it ends here with the test's verdict.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }

    QList<QByteArray> paths() const
    {
        QList<QByteArray> seen;
        for (const HttpsTestServer::Request& request : m_server->requests())
            seen.append(request.method + ' ' + request.path);
        return seen;
    }
    bool sent(const QByteArray& line) const
    {
        return waitUntil([&] { return paths().contains(line); });
    }

    static QQuickItem* findIn(QQuickItem* root, const QString& name) { return test::findNamed(root, name); }
    // A visible item of that name in the window of `kind` (inside the item
    // named `within` when given), once there is one.
    QQuickItem* shown(Kind kind, const QString& name, const QString& within = {}, std::chrono::milliseconds wait = 10s) const
    {
        QQuickItem* found = nullptr;
        waitUntil(
            [&] {
                QQuickWindow* window = m_windows.window(kind);
                QQuickItem* root = window ? window->contentItem() : nullptr;
                if (root && !within.isEmpty())
                    root = findIn(root, within);
                found = root ? findIn(root, name) : nullptr;
                return found && found->isVisible() && found->isEnabled();
            },
            wait);
        return found && found->isVisible() ? found : nullptr;
    }
    bool click(Kind kind, const QString& name, const QString& within = {}) const
    {
        QQuickItem* item = shown(kind, name, within);
        if (!item)
            return false;
        // The page lays its cards out over a few frames.
        pause(300);
        reveal(*item);
        pause(100);
        return display->movePointer(test::screenCentre(*item))
            && display->run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    }
    // Scrolls the page that holds `item` until it is on screen.
    static void reveal(QQuickItem& item)
    {
        for (QQuickItem* parent = item.parentItem(); parent; parent = parent->parentItem()) {
            if (!parent->inherits("QQuickFlickable"))
                continue;
            const qreal contentY = parent->property("contentY").toReal();
            const qreal top = item.mapToScene(QPointF(0, 0)).y() - parent->mapToScene(QPointF(0, 0)).y() + contentY;
            const qreal room = parent->height() - item.height();
            if (top < contentY || top > contentY + room)
                parent->setProperty("contentY", std::max<qreal>(0, top - room / 2));
        }
    }
    bool type(const QString& text) const
    {
        return display->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

    // The window as it looks now, light and dark (TAVRIK_WRITE_REFERENCE=1).
    void writeReference(Kind kind, const char* state)
    {
        if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
            return;
        const QString path = QStringLiteral(TAVRIK_SOURCE_DIR "/tests/ui/reference/sharing/");
        for (const bool dark : {false, true}) {
            DS::instance()->setDarkOverride(dark);
            pause(200);
            const QString name = QLatin1String(state) + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            EXPECT_TRUE(m_windows.window(kind)->grabWindow().save(path + name)) << name.toStdString();
        }
        DS::instance()->setDarkOverride(false);
    }

    Site m_site;
    std::unique_ptr<HttpsTestServer> m_server;
    std::shared_ptr<UrlOpenerFake> m_opener = std::make_shared<UrlOpenerFake>();
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    std::unique_ptr<AppState> m_state;
};

TEST_F(SharingX11Test, LinkPublishInviteCopyAndRemoveAMeetingPage)
{
    std::shared_ptr<Database> db = m_state->database();
    const std::int64_t meetingID = db->meetings().insertMeeting(m_clock.now().addSecs(-3600), QStringLiteral("en-US"));
    db->meetings().endMeeting(meetingID, m_clock.now().addSecs(-1800));
    db->meetings().saveMeetingSummary(meetingID, QStringLiteral("Budget review"), QStringLiteral("Travel is over by 12%."),
                                      QStringLiteral("Cut travel"), QString(), QString(), m_clock);

    // Connect from settings → Connect → Library.
    m_windows.open(Kind::settings);
    m_state->settingsWindow().setRequestedTab(SettingsTab::connect);
    ASSERT_TRUE(click(Kind::settings, QStringLiteral("connectButton"), QStringLiteral("accountRow")));
    ASSERT_TRUE(sent("POST /api/app/link/start"));
    ASSERT_TRUE(waitUntil([&] { return !m_opener->opened.isEmpty(); })) << "the approval page goes to the browser";
    EXPECT_EQ(m_opener->opened.first(), QUrl(m_site.origin + QStringLiteral("/link/KX7PQ2MZ")));
    QQuickItem* code = shown(Kind::settings, QStringLiteral("approvalCode"));
    ASSERT_TRUE(code);
    EXPECT_TRUE(code->property("text").toString().contains(QStringLiteral("KX7P-Q2MZ")));
    m_clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return m_site.polls == 1; }));
    pause(200);
    m_clock.advance(2s);
    QQuickItem* title = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        title = shown(Kind::settings, QStringLiteral("accountTitle"));
        return title && title->property("text").toString() == QStringLiteral("ana@example.org");
    })) << "the second poll approves";
    EXPECT_TRUE(KeychainKey(m_secrets).read(QString(KeychainKey::kLibraryTokenAccount)));
    m_windows.close(Kind::settings);

    // Keep the meeting's page in the library, then invite someone.
    m_state->openMeeting(meetingID);
    ASSERT_TRUE(click(Kind::home, QStringLiteral("sharePageButton")));
    ASSERT_TRUE(click(Kind::home, QStringLiteral("uploadButton")));
    ASSERT_TRUE(sent("POST /api/share"));
    ASSERT_TRUE(sent("GET /api/share/pg1")) << "the panel loads the new page";
    ASSERT_TRUE(waitUntil([&] { return db->recordings().allSharedLinks().size() == 1; }));
    QQuickItem* field = shown(Kind::home, QStringLiteral("emailsField"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    ASSERT_TRUE(type(QStringLiteral("bo@example.org")));
    ASSERT_TRUE(click(Kind::home, QStringLiteral("sendButton"), QStringLiteral("uploadedPart")));
    ASSERT_TRUE(sent("POST /api/share/pg1/invites"));
    ASSERT_TRUE(waitUntil([&] { return shown(Kind::home, QStringLiteral("inviteRow")); }));
    writeReference(Kind::home, "meeting-sheet");
    ASSERT_TRUE(click(Kind::home, QStringLiteral("copyButton"), QStringLiteral("uploadedPart")));
    ASSERT_TRUE(waitUntil([&] { return m_clipboard->writes == 1; }));
    EXPECT_EQ(m_clipboard->text, m_site.origin + QStringLiteral("/r/pg1"));
    EXPECT_TRUE(m_clipboard->formats.contains(ClipboardWatcher::kOwnContentType)) << "our own copy is not captured";
    QQuickItem* done = shown(Kind::home, QStringLiteral("shareSheetDone"));
    ASSERT_TRUE(done);
    QMetaObject::invokeMethod(done, "clicked");
    ASSERT_TRUE(waitUntil([&] { return !shown(Kind::home, QStringLiteral("uploadedPart"), {}, 0ms); })) << "Done closes the sheet";
    m_state->windows().close(Kind::home);

    // Remove it from the Library card.
    m_windows.open(Kind::settings);
    m_state->settingsWindow().setRequestedTab(SettingsTab::connect);
    ASSERT_TRUE(shown(Kind::settings, QStringLiteral("linkRow")));
    ASSERT_TRUE(click(Kind::settings, QStringLiteral("removeButton"), QStringLiteral("linkRow")));
    ASSERT_TRUE(click(Kind::settings, QStringLiteral("confirmAccept")));
    ASSERT_TRUE(sent("DELETE /api/share/pg1"));
    ASSERT_TRUE(waitUntil([&] { return db->recordings().allSharedLinks().isEmpty(); }));
    EXPECT_TRUE(shown(Kind::settings, QStringLiteral("libraryEmpty")));
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    auto session = tavrik::test::XvfbSession::start({1600, 1000, true});
    tavrik::display = session.get();
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    tavrik::ds::useControlStyle();
    return tavrik::test::runGuiTests(argc, argv, *session);
}
