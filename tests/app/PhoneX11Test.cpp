// Pairing a phone as a person does it, inside the running application state
// on a private X display with openbox, clicked with xdotool: settings →
// Connect → "Pair an iPhone…" shows a code, the code read off the screen by
// a QR reader is the pairing link, the test phone pairs with it over
// loopback, the sheet says so, and the phone's first snapshot lists the
// meetings of the store.
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/SettingsServices.h"
#include "app/WindowManager.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "phone/PhoneSync.h"
#include "phone/SyncServer.h"
#include "storage/KeychainKey.h"
#include "support/QuickClick.h"
#include "support/XvfbSession.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/settings/SettingsView.h"
#include "../phone/PhonePeer.h"
#include "AppStateFixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonArray>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace tavrik {
namespace {

using test::waitUntil;
using Kind = WindowManager::Kind;
using namespace std::chrono_literals;

test::XvfbSession* display = nullptr;

using test::pause;

class PhoneX11Test : public test::AppStateFixture {
protected:
    PhoneX11Test()
        : AppStateFixture(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime).toUTC())
    {
    }

    void SetUp() override
    {
        if (!display->isRunning())
            GTEST_SKIP() << display->skipReason().toStdString();
        if (const std::optional<QString> reason = test::PhonePeer::unavailable())
            GTEST_SKIP() << reason->toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            GTEST_SKIP() << "needs zbarimg (zbar-tools) to read the code off the screen";
        AppStateFixture::SetUp();
        m_state = makeState(quietEnvironment());
        ASSERT_TRUE(m_state->prepareStorage());
        ASSERT_TRUE(m_state->database());
        // As the program does once storage is open: phone sync starts with the rest.
        m_state->startServices();
    }

    void TearDown() override
    {
        for (const Kind kind : {Kind::home, Kind::settings})
            m_windows.discard(kind);
        pause(100);
        m_state.reset();
        // As in the other in-process window tests: Qt 6.4's engine crashes
        // sweeping popups when the state goes before it, so the process
        // ends here with the test's verdict.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }

    QQuickItem* shown(Kind kind, const QString& name, std::chrono::milliseconds wait = 10s) const
    {
        QQuickItem* found = nullptr;
        waitUntil(
            [&] {
                QQuickWindow* window = m_windows.window(kind);
                found = window ? test::findNamed(window->contentItem(), name) : nullptr;
                return found && found->isVisible() && found->isEnabled();
            },
            wait);
        return found && found->isVisible() ? found : nullptr;
    }
    bool click(Kind kind, const QString& name) const
    {
        QQuickItem* item = shown(kind, name);
        if (!item)
            return false;
        pause(300);
        return display->movePointer(test::screenCentre(*item))
            && display->run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    }

    std::unique_ptr<AppState> m_state;
};

TEST_F(PhoneX11Test, PairFromTheCodeOnScreenThenFetchASnapshot)
{
    std::shared_ptr<Database> db = m_state->database();
    const std::int64_t meetingID = db->meetings().insertMeeting(m_clock.now().addSecs(-3600), QStringLiteral("en-US"));
    db->meetings().endMeeting(meetingID, m_clock.now().addSecs(-1800));
    db->meetings().saveMeetingSummary(meetingID, QStringLiteral("Budget review"), QStringLiteral("Travel is over by 12%."),
                                      QStringLiteral("Cut travel"), QString(), QString(), m_clock);

    m_windows.open(Kind::settings);
    m_state->settingsWindow().setRequestedTab(SettingsTab::connect);
    QQuickItem* pair = shown(Kind::settings, QStringLiteral("pairButton"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->property("text").toString(), QStringLiteral("Pair an iPhone\u2026"));
    ASSERT_TRUE(click(Kind::settings, QStringLiteral("pairButton")));
    ASSERT_TRUE(shown(Kind::settings, QStringLiteral("pairingCode"))) << "the sheet shows the code";
    PhoneSync& phone = m_state->phoneSync();
    ASSERT_TRUE(phone.invite());
    ASSERT_TRUE(waitUntil([&] { return phone.listening(); })) << (phone.problem() ? phone.problem()->toStdString() : "");
    EXPECT_TRUE(m_settings->phoneSync()) << "pairing turns sync on";

    // What a phone's camera sees: the screen, not our model.
    pause(500);
    const QString shot = m_folder.filePath(QStringLiteral("screen.png"));
    ASSERT_TRUE(display->run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot}));
    QProcess reader;
    // QR codes only: a whole screen of text can read as a stray barcode too.
    reader.start(QStringLiteral("zbarimg"), {QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"), QStringLiteral("--raw"),
                                             QStringLiteral("-q"), shot});
    ASSERT_TRUE(reader.waitForFinished(20'000));
    const QString link = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    ASSERT_EQ(link, phone.invite()->url().toString(QUrl::FullyEncoded));

    test::PhonePeer peer(phone.server()->port(), QStringLiteral("PHONE-1"), m_folder.filePath(QStringLiteral("phone.json")), link);
    const QJsonObject opened = peer.step({{QStringLiteral("op"), QStringLiteral("open")}});
    ASSERT_TRUE(opened.contains(QStringLiteral("challenge")) && !opened[QStringLiteral("challenge")].isNull())
        << QJsonDocument(opened).toJson().toStdString();

    QQuickItem* title = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        title = shown(Kind::settings, QStringLiteral("pairedTitle"), 0ms);
        return title != nullptr;
    })) << "the sheet turns to the paired phone";
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Ada's iPhone is paired"));

    const QJsonObject snapshot = peer.ask({{QStringLiteral("kind"), QStringLiteral("snapshot")}})[QStringLiteral("snapshot")].toObject();
    const QJsonArray meetings = snapshot[QStringLiteral("meetings")].toArray();
    ASSERT_EQ(meetings.size(), 1);
    EXPECT_EQ(meetings[0].toObject()[QStringLiteral("title")].toString(), QStringLiteral("Budget review"));
    EXPECT_TRUE(KeychainKey(m_secrets).read(KeychainKey::syncPairAccount(QStringLiteral("PHONE-1"))));

    ASSERT_TRUE(click(Kind::settings, QStringLiteral("doneButton")));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        row = shown(Kind::settings, QStringLiteral("phoneSetting"), 0ms);
        return row != nullptr;
    })) << "the card lists the phone";
    EXPECT_EQ(shown(Kind::settings, QStringLiteral("pairButton"))->property("text").toString(), QStringLiteral("Pair another\u2026"));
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
