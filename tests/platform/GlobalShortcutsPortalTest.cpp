// Global shortcuts through the desktop portal, against a stand-in portal on a
// private bus: what the desktop is asked, what it granted, a press, a refusal.
#include "platform/wayland/GlobalShortcutsPortal.h"

#include "platform/PrivateBus.h"
#include "support/XvfbSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

struct ShortcutEntry {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ShortcutEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShortcutEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(ShortcutEntry)

using namespace tavrik;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
constexpr int kSearch = 7;
constexpr int kRemember = 9;
const KeyCombination kAltShiftSpace{Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier};
const KeyCombination kAltShiftM{Qt::Key_M, Qt::AltModifier | Qt::ShiftModifier};

// A shortcuts portal whose answer to BindShortcuts the test chooses: grant
// what was asked, grant other triggers, or refuse. Runs on its own thread.
class FakeShortcutsPortal : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QList<QVariant> arguments = message.arguments();
        if (message.member() == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() != kInterface || arguments.isEmpty())
            return false;
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.constLast());
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request =
            kPath + QStringLiteral("/request/") + sender + u'/' + options.value(QStringLiteral("handle_token")).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));

        QDBusMessage response =
            QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        QMutexLocker lock(&mutex);
        if (message.member() == QLatin1String("CreateSession")) {
            session =
                kPath + QStringLiteral("/session/") + sender + u'/' + options.value(QStringLiteral("session_handle_token")).toString();
            response << uint(0) << QVariantMap{{QStringLiteral("session_handle"), session}};
        } else if (message.member() == QLatin1String("BindShortcuts")) {
            asked.clear();
            for (const ShortcutEntry& entry : qdbus_cast<QList<ShortcutEntry>>(arguments.at(1)))
                asked[entry.id] = entry.properties.value(QStringLiteral("preferred_trigger")).toString();
            ++binds;
            if (refuse) {
                response << uint(1) << QVariantMap();
            } else {
                QList<ShortcutEntry> granted;
                for (const auto& [id, trigger] : asked) {
                    const auto other = instead.find(id);
                    granted.append({id, {{QStringLiteral("trigger_description"), other == instead.end() ? trigger : other->second}}});
                }
                response << uint(0) << QVariantMap{{QStringLiteral("shortcuts"), QVariant::fromValue(granted)}};
            }
        } else {
            return false;
        }
        connection.send(response);
        return true;
    }

    QMutex mutex;
    bool refuse = false;
    std::map<QString, QString> instead; // id -> the trigger the desktop gives instead
    std::map<QString, QString> asked; // id -> preferred trigger, of the last bind
    QString session;
    int binds = 0;
};

class GlobalShortcutsPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<ShortcutEntry>();
        qDBusRegisterMetaType<QList<ShortcutEntry>>();
        if (!m_bus.start(m_folder.path()))
            GTEST_SKIP() << "dbus-daemon is not installed";
        m_client = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client"));
        ASSERT_TRUE(m_client.isConnected());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

    bool startPortal()
    {
        m_service = std::make_unique<StandInService>(m_bus.address(), QStringLiteral("portal"), kPath,
                                                     QStringLiteral("org.freedesktop.portal.Desktop"), m_fake);
        return m_service->startAndRegister();
    }

    QList<GlobalShortcutsPortal::Shortcut> table() const
    {
        return {{kSearch, QStringLiteral("search"), QStringLiteral("Open or close the search panel")},
                {kRemember, QStringLiteral("remember"), QStringLiteral("Remember the screen now")}};
    }

    void send(const QString& member, const QString& session, const QString& id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, member);
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << quint64(1) << QVariantMap();
        QDBusConnection(QStringLiteral("portal")).send(signal);
    }

    int binds()
    {
        QMutexLocker lock(&m_fake.mutex);
        return m_fake.binds;
    }

    QTemporaryDir m_folder;
    PrivateBus m_bus;
    QDBusConnection m_client{QString()};
    FakeShortcutsPortal m_fake;
    std::unique_ptr<StandInService> m_service;
};

TEST(GlobalShortcutsPortalTriggerTest, WritesCombinationsInThePortalsForm)
{
    const struct {
        KeyCombination combination;
        const char* trigger;
    } cases[] = {
        {kAltShiftSpace, "ALT+SHIFT+space"},
        {{Qt::Key_R, Qt::AltModifier | Qt::ShiftModifier}, "ALT+SHIFT+r"},
        {{Qt::Key_5, Qt::ControlModifier | Qt::MetaModifier}, "CTRL+LOGO+5"},
        {{Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier}, "CTRL+ALT+SHIFT+LOGO+F12"},
        {{Qt::Key_PageDown, Qt::ControlModifier}, "CTRL+Next"},
        {{Qt::Key_Slash, Qt::AltModifier | Qt::KeypadModifier}, "ALT+slash"},
        {{Qt::Key_Eacute, Qt::AltModifier}, ""},
        {{Qt::Key_unknown, Qt::AltModifier}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        EXPECT_EQ(GlobalShortcutsPortal::preferredTrigger(c.combination), QString::fromLatin1(c.trigger));
    }
}

TEST_F(GlobalShortcutsPortalTest, IsAvailableOnlyWhereTheDesktopOffersIt)
{
    EXPECT_FALSE(GlobalShortcutsPortal::available(m_client));
    ASSERT_TRUE(startPortal());
    EXPECT_TRUE(GlobalShortcutsPortal::available(m_client));
}

TEST_F(GlobalShortcutsPortalTest, BindsAndShowsWhatTheDesktopGranted)
{
    const struct {
        const char* name;
        bool refuse;
        std::map<QString, QString> instead;
        const char* searchTrigger;
        bool refused;
    } cases[] = {
        {"granted as asked", false, {}, "ALT+SHIFT+space", false},
        {"another trigger granted", false, {{QStringLiteral("search"), QStringLiteral("Ctrl+Alt+F")}}, "Ctrl+Alt+F", false},
        {"refused", true, {}, "", true},
    };
    ASSERT_TRUE(startPortal());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QMutexLocker lock(&m_fake.mutex);
            m_fake.refuse = c.refuse;
            m_fake.instead = c.instead;
            m_fake.binds = 0;
        }
        GlobalShortcutsPortal portal(table(), m_client);
        int changes = 0;
        portal.setChangedHandler([&] { ++changes; });
        // Both in one turn: one question to the desktop.
        EXPECT_EQ(portal.add(kSearch, kAltShiftSpace, [] {}), std::nullopt);
        EXPECT_EQ(portal.add(kRemember, kAltShiftM, [] {}), std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
        EXPECT_EQ(binds(), 1);
        {
            QMutexLocker lock(&m_fake.mutex);
            const std::map<QString, QString> expected{{QStringLiteral("search"), QStringLiteral("ALT+SHIFT+space")},
                                                      {QStringLiteral("remember"), QStringLiteral("ALT+SHIFT+m")}};
            EXPECT_EQ(m_fake.asked, expected);
        }
        EXPECT_EQ(portal.trigger(kSearch), QString::fromLatin1(c.searchTrigger));
        EXPECT_EQ(portal.refused(), c.refused);
        // A refused combination is not asked for again; a different one is.
        EXPECT_EQ(portal.add(kSearch, kAltShiftSpace, [] {}),
                  c.refused ? std::optional(GlobalHotkeys::Failure::unavailable) : std::nullopt);
        if (c.refused) {
            EXPECT_EQ(portal.add(kSearch, {Qt::Key_K, Qt::ControlModifier}, [] {}), std::nullopt);
            ASSERT_TRUE(test::waitUntil([&] { return changes == 2; }));
            QMutexLocker lock(&m_fake.mutex);
            EXPECT_EQ(m_fake.asked.at(QStringLiteral("search")), QStringLiteral("CTRL+k"));
        }
    }
}

TEST_F(GlobalShortcutsPortalTest, OnePressCallsTheHandlerOnceOnRelease)
{
    ASSERT_TRUE(startPortal());
    GlobalShortcutsPortal portal(table(), m_client);
    int changes = 0;
    portal.setChangedHandler([&] { ++changes; });
    int searches = 0;
    int remembers = 0;
    portal.add(kSearch, kAltShiftSpace, [&] { ++searches; });
    portal.add(kRemember, kAltShiftM, [&] { ++remembers; });
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    QString session;
    {
        QMutexLocker lock(&m_fake.mutex);
        session = m_fake.session;
    }

    send(QStringLiteral("Activated"), session, QStringLiteral("search"));
    // Held down: nothing yet.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(searches, 0);
    send(QStringLiteral("Deactivated"), session, QStringLiteral("search"));
    ASSERT_TRUE(test::waitUntil([&] { return searches == 1; }));

    // A release without its press, and a press of another session, call nothing.
    send(QStringLiteral("Deactivated"), session, QStringLiteral("remember"));
    send(QStringLiteral("Activated"), kPath + QStringLiteral("/session/other/x"), QStringLiteral("remember"));
    send(QStringLiteral("Deactivated"), kPath + QStringLiteral("/session/other/x"), QStringLiteral("remember"));
    send(QStringLiteral("Activated"), session, QStringLiteral("remember"));
    send(QStringLiteral("Deactivated"), session, QStringLiteral("remember"));
    ASSERT_TRUE(test::waitUntil([&] { return remembers == 1; }));
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(remembers, 1);
    EXPECT_EQ(searches, 1);

    // A removed shortcut is bound no more and calls nothing.
    portal.remove(kSearch);
    ASSERT_TRUE(test::waitUntil([&] { return changes == 2; }));
    {
        QMutexLocker lock(&m_fake.mutex);
        EXPECT_FALSE(m_fake.asked.contains(QStringLiteral("search")));
        session = m_fake.session;
    }
    send(QStringLiteral("Activated"), session, QStringLiteral("search"));
    send(QStringLiteral("Deactivated"), session, QStringLiteral("search"));
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(searches, 1);
}

TEST_F(GlobalShortcutsPortalTest, WithoutThePortalNothingIsBound)
{
    GlobalShortcutsPortal portal(table(), m_client);
    int changes = 0;
    portal.setChangedHandler([&] { ++changes; });
    EXPECT_EQ(portal.add(kSearch, kAltShiftSpace, [] {}), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    EXPECT_TRUE(portal.refused());
    EXPECT_EQ(portal.trigger(kSearch), QString());
    // An id the table does not name, and a key with no keysym name.
    EXPECT_EQ(portal.add(42, kAltShiftM, [] {}), GlobalHotkeys::Failure::unavailable);
    EXPECT_EQ(portal.add(kRemember, {Qt::Key_Eacute, Qt::AltModifier}, [] {}), GlobalHotkeys::Failure::unsupportedKey);
}

} // namespace
