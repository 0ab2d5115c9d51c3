// The notifier and the freedesktop notification layer against a fake
// notification server on a private session bus.
#include "app/AppSettings.h"
#include "app/Notifier.h"
#include "platform/notify/NotificationCenterDBus.h"
#include "platform/PrivateBus.h"
#include "support/FakeNotificationServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

namespace tavrik {
namespace {

using test::FakeNotificationServer;
using test::NotifyCall;

bool waitFor(const std::function<bool()>& done, int milliseconds = 10'000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        if (!m_bus.start(m_folder.path()))
            GTEST_SKIP() << "dbus-daemon did not start (Debian package dbus)";
        m_serverBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("server")));
        ASSERT_TRUE(m_serverBus->isConnected());
        ASSERT_TRUE(m_server.registerOn(*m_serverBus));

        m_settings = std::make_unique<AppSettings>(
            std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat));
        m_center = std::make_unique<NotificationCenterDBus>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client")));
        m_notifier = std::make_unique<Notifier>(*m_settings, *m_center);
        m_notifier->registerCategories();
        QObject::connect(m_notifier.get(), &Notifier::responded, [this](const NotificationResponse& r) { m_responses << r; });
    }

    void TearDown() override
    {
        m_notifier.reset();
        m_center.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (m_serverBus)
            QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("forger"));
    }

    // Posts and waits until the server has seen the call and we its reply.
    uint post(const QString& title, const QString& body, const QString& identifier, const std::optional<QString>& category = {},
              const QMap<QString, QString>& info = {})
    {
        const qsizetype before = m_server.calls.size();
        m_notifier->post(title, body, identifier, category, info);
        EXPECT_TRUE(waitFor([&] { return m_center->serverID(identifier) != 0 && m_server.calls.size() > before; }));
        return m_center->serverID(identifier);
    }

    QTemporaryDir m_folder;
    PrivateBus m_bus;
    FakeNotificationServer m_server;
    std::unique_ptr<QDBusConnection> m_serverBus;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<NotificationCenterDBus> m_center;
    std::unique_ptr<Notifier> m_notifier;
    QList<NotificationResponse> m_responses;
};

TEST_F(NotificationsTest, NotifyCarriesExactlyThePostedFields)
{
    post(QStringLiteral("“budget” is on screen"), QStringLiteral("Seen in Firefox just now. Click to open it in Ask."),
         QStringLiteral("watch-budget"), QStringLiteral("tavrik.watch"), {{QStringLiteral("query"), QStringLiteral("budget")}});
    post(QStringLiteral("Meeting in Zoom?"), QStringLiteral("Tavrik can transcribe it on this computer."),
         QStringLiteral("meeting-detected"), QStringLiteral("tavrik.meeting"));
    post(QStringLiteral("Meeting summary ready"), QStringLiteral("Weekly sync"), QStringLiteral("meeting-summary-7"));
    ASSERT_EQ(m_server.calls.size(), 3);

    const NotifyCall& watch = m_server.calls[0];
    EXPECT_EQ(watch.appName, u"Tavrik");
    EXPECT_EQ(watch.replacesID, 0u);
    EXPECT_EQ(watch.icon, QString());
    EXPECT_EQ(watch.summary, u"“budget” is on screen");
    EXPECT_EQ(watch.body, u"Seen in Firefox just now. Click to open it in Ask.");
    EXPECT_EQ(watch.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    EXPECT_EQ(watch.hints.value(QStringLiteral("desktop-entry")).toString(), u"com.tavrik.Tavrik");
    EXPECT_EQ(watch.hints.value(QStringLiteral("sound-name")).toString(), u"message-new-instant");
    EXPECT_EQ(watch.hints.value(QStringLiteral("urgency")).toInt(), 1);
    EXPECT_EQ(watch.hints.size(), 3);
    EXPECT_EQ(watch.timeout, -1);

    EXPECT_EQ(m_server.calls[1].actions,
              (QStringList{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("tavrik.meeting.record"),
                           QStringLiteral("Record"), QStringLiteral("tavrik.meeting.notNow"), QStringLiteral("Not now")}));
    // Nobody answers an uncategorised notification, so it offers nothing to click.
    EXPECT_TRUE(m_server.calls[2].actions.isEmpty());
}

TEST_F(NotificationsTest, SameIdentifierReplacesItsPredecessor)
{
    const uint first = post(QStringLiteral("Your first hour with Tavrik"), QStringLiteral("12 minutes remembered."),
                            QStringLiteral("first-hour"), QStringLiteral("tavrik.firsthour"));
    const uint second = post(QStringLiteral("Your first hour with Tavrik"), QStringLiteral("60 minutes remembered."),
                             QStringLiteral("first-hour"), QStringLiteral("tavrik.firsthour"));
    post(QStringLiteral("Anna is ready"), QStringLiteral("Done"), QStringLiteral("agent-3-1700000000"));
    ASSERT_EQ(m_server.calls.size(), 3);
    EXPECT_EQ(m_server.calls[1].replacesID, first);
    EXPECT_EQ(second, first);
    EXPECT_EQ(m_server.calls[2].replacesID, 0u);
}

TEST_F(NotificationsTest, NothingIsPostedWhileTheSettingIsOff)
{
    m_settings->setNotifications(false);
    m_notifier->post(QStringLiteral("Not remembered"), QStringLiteral("Nothing readable on screen."), QStringLiteral("remember"));
    m_settings->setNotifications(true);
    post(QStringLiteral("Yesterday's digest is ready"), QStringLiteral("A calm day"), QStringLiteral("digest-1700000000"));
    // Requests go out in order, so had the first gone out it would be here.
    ASSERT_EQ(m_server.calls.size(), 1);
    EXPECT_EQ(m_server.calls[0].summary, u"Yesterday's digest is ready");
}

// Workers post through the shared notifier; once it is gone (the application
// quitting) their posts are dropped.
TEST_F(NotificationsTest, AWorkersPostReachesTheSharedNotifierWhileItLives)
{
    std::thread([] { Notifier::postShared(QStringLiteral("Summary ready"), QStringLiteral("Weekly sync"), QStringLiteral("meeting-summary-1")); })
        .join();
    ASSERT_TRUE(waitFor([&] { return m_center->serverID(QStringLiteral("meeting-summary-1")) != 0; }));

    m_notifier.reset();
    std::thread([] { Notifier::postShared(QStringLiteral("Summary ready"), QStringLiteral("Retro"), QStringLiteral("meeting-summary-2")); })
        .join();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_server.calls.size(), 1);
}

TEST_F(NotificationsTest, BodyIsEscapedWhenTheServerRendersMarkup)
{
    m_server.capabilities << QStringLiteral("body-markup");
    post(QStringLiteral("You fixed this error before"), QStringLiteral("<a href=\"x\">click</a> & more"), QStringLiteral("error-1"),
         QStringLiteral("tavrik.error"));
    ASSERT_EQ(m_server.calls.size(), 1);
    EXPECT_EQ(m_server.calls[0].body, u"&lt;a href=&quot;x&quot;&gt;click&lt;/a&gt; &amp; more");
    EXPECT_EQ(m_server.calls[0].summary, u"You fixed this error before");
}

TEST_F(NotificationsTest, OnlyTheServersAnswersToOurIdsCount)
{
    const uint watch =
        post(QStringLiteral("“budget” is on screen"), QStringLiteral("Seen in Firefox just now."), QStringLiteral("watch-budget"),
             QStringLiteral("tavrik.watch"), {{QStringLiteral("query"), QStringLiteral("budget")}});
    const uint meeting = post(QStringLiteral("Meeting in Zoom?"), QStringLiteral("Tavrik can transcribe it."),
                              QStringLiteral("meeting-detected"), QStringLiteral("tavrik.meeting"));

    // Another client of the bus emits the server's signal for our id.
    QDBusConnection forger = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("forger"));
    ASSERT_TRUE(forger.isConnected());
    ASSERT_TRUE(forger.send(FakeNotificationServer::actionInvoked(watch, QStringLiteral("default"))));
    // The server itself: an id we never posted, an action the category does not offer.
    ASSERT_TRUE(m_serverBus->send(FakeNotificationServer::actionInvoked(watch + 1000, QStringLiteral("default"))));
    ASSERT_TRUE(m_serverBus->send(FakeNotificationServer::actionInvoked(meeting, QStringLiteral("delete-everything"))));
    // The genuine answers.
    ASSERT_TRUE(m_serverBus->send(FakeNotificationServer::actionInvoked(meeting, QStringLiteral("tavrik.meeting.record"))));
    ASSERT_TRUE(m_serverBus->send(FakeNotificationServer::actionInvoked(watch, QStringLiteral("default"))));

    ASSERT_TRUE(waitFor([&] { return m_responses.size() >= 2; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(m_responses.size(), 2);
    EXPECT_EQ(m_responses[0],
              (NotificationResponse{
                  QStringLiteral("meeting-detected"), QStringLiteral("tavrik.meeting"), QStringLiteral("tavrik.meeting.record"), {}}));
    EXPECT_EQ(m_responses[1],
              (NotificationResponse{QStringLiteral("watch-budget"),
                                    QStringLiteral("tavrik.watch"),
                                    QStringLiteral("default"),
                                    {{QStringLiteral("query"), QStringLiteral("budget")}}}));
}

TEST_F(NotificationsTest, ANewServerKnowsNoneOfTheOldIds)
{
    const uint id = post(QStringLiteral("“budget” is on screen"), QStringLiteral("Seen in Firefox."), QStringLiteral("watch-budget"),
                         QStringLiteral("tavrik.watch"), {{QStringLiteral("query"), QStringLiteral("budget")}});
    // The daemon restarts: another connection takes the name.
    m_serverBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection replacement = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("forger"));
    ASSERT_TRUE(replacement.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(waitFor([&] { return m_center->serverID(QStringLiteral("watch-budget")) == 0; }));

    ASSERT_TRUE(replacement.send(FakeNotificationServer::actionInvoked(id, QStringLiteral("default"))));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(m_responses.isEmpty());
}

// What the first-run window's notifications row reads: allowed exactly while
// a service answers, asked again after it went and came back.
TEST_F(NotificationsTest, AuthorisedWhileAServiceAnswers)
{
    const auto authorized = [this] {
        std::optional<bool> answer;
        m_notifier->isAuthorized([&answer](bool allowed) { answer = allowed; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
        return answer.value_or(false);
    };
    EXPECT_TRUE(authorized());

    ASSERT_TRUE(m_serverBus->unregisterService(FakeNotificationServer::kService));
    EXPECT_FALSE(authorized()) << "nobody shows notifications";

    ASSERT_TRUE(m_serverBus->registerService(FakeNotificationServer::kService));
    EXPECT_TRUE(authorized()) << "asking again finds the service back";
}

TEST(NotifierCategoriesTest, SixCategoriesWithTheMeetingAndPhoneInboxButtons)
{
    const QList<NotificationCategory> categories = Notifier::categories();
    ASSERT_EQ(categories.size(), 6);
    EXPECT_EQ(categories[0].identifier, u"tavrik.meeting");
    EXPECT_EQ(categories[0].actions,
              (QList<NotificationAction>{{QStringLiteral("tavrik.meeting.record"), QStringLiteral("Record")},
                                         {QStringLiteral("tavrik.meeting.notNow"), QStringLiteral("Not now")}}));
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(categories[i].actions.isEmpty());
    EXPECT_EQ(categories[5].identifier, u"tavrik.phoneInbox");
    EXPECT_EQ(categories[5].actions,
              (QList<NotificationAction>{{QStringLiteral("tavrik.phoneInbox.import"), QStringLiteral("Import")},
                                         {QStringLiteral("tavrik.phoneInbox.notNow"), QStringLiteral("Not now")}}));
}

} // namespace
} // namespace tavrik
