// The error memory and the watch list in the real program: a private X
// display with openbox, a private session bus with an unlocked keyring and a
// fake notification daemon, and a window that says it is the kitty terminal
// and shows the text the test gives it, read by the program's OCR.
#include "api/LocalAPIConfig.h"
#include "support/AppProcess.h"
#include "support/FakeNotificationServer.h"
#include "support/XvfbSession.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class MemoryReportsAppTest : public test::RealAppTest {
protected:
    void SetUp() override
    {
        test::RealAppTest::SetUp();
        if (IsSkipped())
            return;
        m_curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
        if (m_curl.isEmpty())
            GTEST_SKIP() << "curl is not installed";
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(m_notifications.registerOn(bus)) << "another notification daemon owns the name";
    }

    void TearDown() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(test::FakeNotificationServer::kService);
        bus.unregisterObject(test::FakeNotificationServer::kPath);
    }

    // Stored errors as the local API lists them; empty when it does not answer.
    nlohmann::json errors()
    {
        const std::optional<LocalAPIConfig> config = LocalAPIConfig::readTrusted(dataRoot());
        if (!config)
            return nlohmann::json::array();
        QProcess curl;
        curl.start(m_curl, {QStringLiteral("-s"), QStringLiteral("-H"),
                            QStringLiteral("Authorization: Bearer ")
                                + QString::fromLatin1(reinterpret_cast<const char*>(config->token.data()), qsizetype(config->token.size())),
                            QStringLiteral("http://127.0.0.1:%1/v1/errors").arg(config->port)});
        curl.waitForFinished(10'000);
        const nlohmann::json reply = nlohmann::json::parse(curl.readAllStandardOutput().toStdString(), nullptr, false);
        return reply.is_array() ? reply : nlohmann::json::array();
    }

    qsizetype watchNotices()
    {
        qsizetype count = 0;
        for (const test::NotifyCall& call : m_notifications.calls)
            count += call.summary == QStringLiteral("\u201CZanzibar\u201D is on screen") ? 1 : 0;
        return count;
    }

    // A new line of text on a new background: a change of a few words alone
    // is too small for the capture to keep the frame.
    bool show(test::TestWindow& window, const QString& text)
    {
        m_grey = !m_grey;
        return window.fill(m_grey ? QColor(0xd8, 0xd8, 0xd8) : QColor(Qt::white)) && window.showText(text);
    }

    QString m_curl;
    test::FakeNotificationServer m_notifications;
    bool m_grey = false;
};

TEST_F(MemoryReportsAppTest, AnErrorShownAndFixedInATerminalAndAWatchedWord)
{
    {
        QSettings settings(m_folder.filePath(QStringLiteral("config/Tavrik/Tavrik.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("isRecordingEnabled"), true);
        settings.setValue(QStringLiteral("didCompleteOnboarding"), true);
        settings.setValue(QStringLiteral("localAPIEnabled"), true);
        settings.setValue(QStringLiteral("watchTerms"), QStringLiteral(R"(["Zanzibar"])"));
    }
    test::TestWindow::Options options;
    options.wmClass = QStringLiteral("kitty");
    options.title = QStringLiteral("~/src/app");
    options.geometry = QRect(40, 40, 1000, 300);
    const std::unique_ptr<test::TestWindow> window = test::TestWindow::open(options);
    ASSERT_TRUE(window);
    ASSERT_TRUE(show(*window, QStringLiteral("TypeError: x is undefined")));

    test::AppProcess app(m_environment);
    // Started as at login, so no window of its own covers the terminal.
    ASSERT_TRUE(app.start(QStringLiteral(TAVRIK_APP_PATH), {QStringLiteral("--autostart")}));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Bootstrap complete; recordingActive=true"))) << app.log().toStdString();

    // The writer stores what it read within its flush delay; the error memory follows.
    ASSERT_TRUE(waitUntil([&] { return errors().size() == 1; }, 90s)) << app.log().toStdString();
    nlohmann::json seen = errors();
    EXPECT_EQ(seen[0]["app"], "kitty");
    EXPECT_EQ(seen[0]["open"], true);
    EXPECT_NE(seen[0]["message"].get<std::string>().find("is undefined"), std::string::npos) << seen.dump();

    ASSERT_TRUE(show(*window, QStringLiteral("webpack compiled successfully")));
    ASSERT_TRUE(waitUntil([&] {
        const nlohmann::json now = errors();
        return now.size() == 1 && now[0]["open"] == false;
    }, 90s)) << errors().dump() << app.log().toStdString();
    seen = errors();
    EXPECT_TRUE(seen[0].contains("fixed"));
    EXPECT_TRUE(seen[0]["stepsBeforeFix"].is_array());

    // A watched word: told once, not again when shown anew within ten minutes.
    ASSERT_TRUE(show(*window, QStringLiteral("Zanzibar shipment report")));
    ASSERT_TRUE(waitUntil([&] { return watchNotices() == 1; }, 60s)) << app.log().toStdString();
    ASSERT_TRUE(show(*window, QStringLiteral("Zanzibar shipment late")));
    // Long enough for the new text to be read and scanned several times over.
    waitUntil([&] { return watchNotices() > 1; }, 20s);
    EXPECT_EQ(watchNotices(), 1);

    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace
} // namespace tavrik
