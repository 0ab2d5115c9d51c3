// The front window of a Wayland session when no event tells it: a stand-in
// accessibility registry and application on a private bus, the application
// too busy to answer at first or joining after its frame turned active.
#include "platform/wayland/AccessibleFrontWindow.h"

#include "platform/PrivateBus.h"
#include "support/XvfbSession.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace tavrik;

namespace {

const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kFrame = QStringLiteral("/org/a11y/atspi/accessible/frame");
constexpr uint kStateActive = 1u << 1; // ATSPI_STATE_ACTIVE, fixed by the protocol

struct Reference {
    QString busName;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Reference& reference)
{
    argument.beginStructure();
    argument << reference.busName << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference)
{
    argument.beginStructure();
    argument >> reference.busName >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Reference)

namespace {

// The registry: the desktop's applications, and the events asked for.
class FakeRegistry : public QDBusVirtualObject {
public:
    void setApplications(QList<Reference> applications)
    {
        std::lock_guard lock(m_mutex);
        m_applications = std::move(applications);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == u"RegisterEvent") {
            connection.send(message.createReply());
            return true;
        }
        if (message.path() != kRoot || message.member() != u"GetChildren")
            return false;
        std::lock_guard lock(m_mutex);
        connection.send(message.createReply(QVariant::fromValue(m_applications)));
        return true;
    }

private:
    std::mutex m_mutex;
    QList<Reference> m_applications;
};

// An application with one frame, active or not; while it is not answering,
// calls to it go unanswered (the caller's time runs out).
class FakeApplication : public QDBusVirtualObject {
public:
    std::atomic<bool> answering{true};
    std::atomic<bool> frameActive{true};

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (!answering)
            return true;
        if (message.path() == kRoot && message.member() == u"GetChildren") {
            connection.send(message.createReply(QVariant::fromValue(QList<Reference>{{connection.baseService(), QDBusObjectPath(kFrame)}})));
            return true;
        }
        if (message.path() == kFrame && message.member() == u"GetState") {
            const QList<uint> states{frameActive ? kStateActive : 0u, 0u};
            connection.send(message.createReply(QVariant::fromValue(states)));
            return true;
        }
        if (message.member() == u"Get") {
            const QString name = message.path() == kFrame ? QStringLiteral("Ledger of marmalade") : QStringLiteral("ledger");
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(name))));
            return true;
        }
        return false;
    }
};

class AccessibleFrontWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<Reference>();
        qDBusRegisterMetaType<QList<Reference>>();
        ASSERT_TRUE(m_folder.isValid());
        if (!m_bus.start(m_folder.path()))
            GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
        m_registryService = std::make_unique<StandInService>(m_bus.address(), QStringLiteral("registry"), QStringLiteral("/org/a11y/atspi"),
                                                             QStringLiteral("org.a11y.atspi.Registry"), m_registry, true);
        ASSERT_TRUE(m_registryService->startAndRegister());
        m_applicationService = std::make_unique<StandInService>(m_bus.address(), QStringLiteral("ledger"), QStringLiteral("/org/a11y/atspi"),
                                                                QStringLiteral("org.example.Ledger"), m_application, true);
        ASSERT_TRUE(m_applicationService->startAndRegister());
        m_applicationBusName = QDBusConnection(QStringLiteral("ledger")).baseService();
    }

    Reference application() const { return {m_applicationBusName, QDBusObjectPath(kRoot)}; }

    QTemporaryDir m_folder;
    PrivateBus m_bus;
    FakeRegistry m_registry;
    FakeApplication m_application;
    std::unique_ptr<StandInService> m_registryService;
    std::unique_ptr<StandInService> m_applicationService;
    QString m_applicationBusName;
    ManualClock m_clock;
};

TEST_F(AccessibleFrontWindowTest, AnApplicationThatDidNotAnswerAtStartIsAskedAgain)
{
    m_registry.setApplications({application()});
    m_application.answering = false;
    AccessibleFrontWindow front(nullptr, m_bus.address(), m_clock);
    int changes = 0;
    QObject::connect(&front, &AccessibleFrontWindow::frontChanged, [&] { ++changes; });
    ASSERT_TRUE(front.start());
    EXPECT_FALSE(front.front());
    ASSERT_EQ(m_clock.pendingTimerCount(), 1u) << "asked again later";

    // Still busy at the first try: one more later.
    m_clock.advance(AccessibleFrontWindow::kSearchAgainDelays[0]);
    EXPECT_FALSE(front.front());
    ASSERT_EQ(m_clock.pendingTimerCount(), 1u);

    m_application.answering = true;
    m_clock.advance(AccessibleFrontWindow::kSearchAgainDelays[1]);
    const std::optional<AccessibleFrontWindow::Frame> found = front.front();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->busName, m_applicationBusName);
    EXPECT_EQ(found->path, kFrame);
    EXPECT_EQ(front.title(*found), QStringLiteral("Ledger of marmalade"));
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
    EXPECT_TRUE(test::waitUntil([&] { return changes == 1; }));
}

TEST_F(AccessibleFrontWindowTest, GivesUpAfterTheLastTryAndNeverAsksAgainAfterAFullAnswer)
{
    struct Case {
        const char* what;
        bool answering;
        std::size_t tries; // after the start
    } const cases[] = {
        {"never answers: tried again, then left to the events", false, std::size(AccessibleFrontWindow::kSearchAgainDelays)},
        {"answers that nothing is active: the events will tell", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_registry.setApplications({application()});
        m_application.answering = c.answering;
        m_application.frameActive = false;
        AccessibleFrontWindow front(nullptr, m_bus.address(), m_clock);
        ASSERT_TRUE(front.start());
        std::size_t tries = 0;
        for (const std::chrono::milliseconds delay : AccessibleFrontWindow::kSearchAgainDelays) {
            if (m_clock.pendingTimerCount() == 0)
                break;
            m_clock.advance(delay);
            ++tries;
        }
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
        EXPECT_FALSE(front.front());
    }
}

TEST_F(AccessibleFrontWindowTest, AnApplicationThatJoinsWithAnActiveFrameComesToTheFront)
{
    m_registry.setApplications({});
    AccessibleFrontWindow front(nullptr, m_bus.address(), m_clock);
    ASSERT_TRUE(front.start());
    EXPECT_FALSE(front.front());
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u) << "an empty desktop is a full answer";

    // The registry announces the application as the toolkit embeds it.
    m_registry.setApplications({application()});
    QDBusMessage added = QDBusMessage::createSignal(kRoot, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("ChildrenChanged"));
    added << QStringLiteral("add") << 0 << 0 << QVariant::fromValue(QDBusVariant(QVariant::fromValue(application())))
          << QVariantMap();
    ASSERT_TRUE(QDBusConnection(QStringLiteral("registry")).send(added));
    ASSERT_TRUE(test::waitUntil([&] { return front.front().has_value(); }));
    EXPECT_EQ(front.front()->busName, m_applicationBusName);
}

} // namespace
