// Actions called over a private bus, from a second connection, reaching the
// handler behind the application's bus name.
#include "platform/intents/ApplicationActionsDBus.h"

#include "platform/PrivateBus.h"
#include "platform/instance/SingleInstanceDBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tavrik;

namespace {

class ApplicationActionsDBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(m_bus.start(m_folder.path()));
    }

    // The application side, refusing callers other than `allowedUser`.
    void serve(uid_t allowedUser)
    {
        m_service =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("service ") + m_bus.address()));
        m_instance = std::make_unique<SingleInstanceDBus>(*m_service);
        m_actions = std::make_unique<ApplicationActionsDBus>(*m_instance, allowedUser);
        m_actions->setHandler([this](const ApplicationActions::Request& request, ApplicationActions::Respond respond) {
            m_requests.push_back(request);
            if (request.action != QLatin1StringView("known"))
                return false;
            respond(QStringLiteral("answer to ") + request.parameter.toString());
            return true;
        });
        ASSERT_EQ(m_instance->claim(), SingleInstanceDBus::Claim::primary);
    }

    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments)
    {
        QDBusConnection client = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client ") + m_bus.address());
        QDBusMessage message =
            QDBusMessage::createMethodCall(SingleInstanceDBus::kServiceName, SingleInstanceDBus::kObjectPath, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = client.asyncCall(message, 10'000);
        const QDeadlineTimer deadline(10'000);
        while (!pending.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return pending.reply();
    }

    static QVariantList parameter(const QVariant& value) { return {QVariant::fromValue(QDBusVariant(value))}; }

    void TearDown() override
    {
        m_actions.reset();
        m_instance.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("service ") + m_bus.address());
        QDBusConnection::disconnectFromBus(QStringLiteral("client ") + m_bus.address());
    }

    QTemporaryDir m_folder;
    PrivateBus m_bus;
    std::unique_ptr<QDBusConnection> m_service;
    std::unique_ptr<SingleInstanceDBus> m_instance;
    std::unique_ptr<ApplicationActionsDBus> m_actions;
    std::vector<ApplicationActions::Request> m_requests;
};

TEST_F(ApplicationActionsDBusTest, ActivateActionReachesTheHandler)
{
    serve(::getuid());
    const QDBusMessage reply = call(ApplicationActionsDBus::kFreedesktopInterface, QStringLiteral("ActivateAction"),
                                    {QStringLiteral("known"), parameter(QStringLiteral("words")), QVariantMap()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(reply.arguments().isEmpty());
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].parameter, QStringLiteral("words"));
    EXPECT_FALSE(m_requests[0].answerExpected);
}

TEST_F(ApplicationActionsDBusTest, PerformAnswersWithTheText)
{
    serve(::getuid());
    QDBusMessage reply = call(ApplicationActionsDBus::kInterface, QStringLiteral("Perform"), {QStringLiteral("known"), parameter(7)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), QStringLiteral("answer to 7"));

    // A map of named values arrives as a map.
    const QVariantMap named{{QStringLiteral("query"), QStringLiteral("invoice")}, {QStringLiteral("limit"), 3}};
    reply = call(ApplicationActionsDBus::kInterface, QStringLiteral("Perform"), {QStringLiteral("known"), parameter(named)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[1].parameter.toMap(), named);
    EXPECT_TRUE(m_requests[1].answerExpected);
}

TEST_F(ApplicationActionsDBusTest, RefusesUnknownActionsOddParametersAndOtherUsers)
{
    serve(::getuid());
    const QDBusMessage unknown = call(ApplicationActionsDBus::kFreedesktopInterface, QStringLiteral("ActivateAction"),
                                      {QStringLiteral("format-disk"), QVariantList(), QVariantMap()});
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(unknown.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));

    const QDBusMessage two =
        call(ApplicationActionsDBus::kInterface, QStringLiteral("Perform"), {QStringLiteral("known"), parameter(1) + parameter(2)});
    EXPECT_EQ(two.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(m_requests.size(), 1u); // only the unknown action reached the handler

    m_actions.reset();
    m_instance.reset();
    m_requests.clear();
    serve(::getuid() + 1);
    const QDBusMessage stranger =
        call(ApplicationActionsDBus::kInterface, QStringLiteral("Perform"), {QStringLiteral("known"), parameter(1)});
    EXPECT_EQ(stranger.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_TRUE(m_requests.empty());
}

} // namespace
