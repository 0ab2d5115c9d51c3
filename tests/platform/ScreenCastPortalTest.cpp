// The ScreenCast portal client against a stand-in portal on a private bus: what
// it asks for, what it makes of the answers, and where the saved choice goes.
#include "platform/wayland/ScreenCastPortal.h"
#include "platform/wayland/ScreenCaptureAccessWayland.h"

#include "common/Clock.h"
#include "platform/FakeScreenCastPortal.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tavrik;

namespace {

std::optional<QString> storedToken(SecretStoreMemory& secrets)
{
    const SecretStore::ReadResult read = secrets.read(ScreenCastPortal::kTokenAccount);
    if (!read.bytes)
        return std::nullopt;
    return QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(read.bytes->data()), qsizetype(read.bytes->size())));
}

void storeToken(SecretStoreMemory& secrets, const QString& token)
{
    secrets.add(ScreenCastPortal::kTokenAccount, QStringLiteral("token"), SecureBytes::fromByteArray(token.toUtf8()));
}

class ScreenCastPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_bus.start(m_folder.path()))
            GTEST_SKIP() << "dbus-daemon is not installed";
        m_client = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client"));
        ASSERT_TRUE(m_client.isConnected());
        m_service = std::make_unique<fakeportal::Service>(m_bus.address(), m_portal);
        ASSERT_TRUE(m_service->startAndRegister());
    }
    void TearDown() override
    {
        m_service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    template <typename F>
    auto portal(F&& f)
    {
        std::lock_guard lock(m_portal.mutex);
        return f(m_portal);
    }

    QTemporaryDir m_folder;
    PrivateBus m_bus;
    QDBusConnection m_client{QString()};
    fakeportal::Portal m_portal;
    std::unique_ptr<fakeportal::Service> m_service;
    SecretStoreMemory m_secrets;
    ManualClock m_clock;
};

struct AnswerCase {
    const char* name;
    uint version;
    uint cursorModes;
    std::optional<QString> saved; // in the keyring before the start
    uint selectCode;
    uint startCode;
    // expected
    std::optional<ScreenCastError::Kind> error;
    bool sentenceNamesSavedChoice;
    std::optional<QString> sentToken; // restore_token in SelectSources
    bool persistAsked;
    uint cursorMode;
    std::optional<QString> savedAfter;
};

TEST_F(ScreenCastPortalTest, WhatThePortalAnswersDecidesTheSessionAndTheSavedChoice)
{
    const QString old = QStringLiteral("old-token");
    const QString issued = QStringLiteral("token-1");
    using Kind = ScreenCastError::Kind;
    const AnswerCase cases[] = {
        {"granted, first time", 4, 3, std::nullopt, 0, 0, std::nullopt, false, std::nullopt, true, 1, issued},
        {"granted with the saved choice, which is replaced", 4, 3, old, 0, 0, std::nullopt, false, old, true, 1, issued},
        {"dialog cancelled", 4, 3, std::nullopt, 0, 1, Kind::permissionNotGranted, false, std::nullopt, true, 1, std::nullopt},
        {"saved choice turned down at selection", 4, 3, old, 2, 0, Kind::permissionNotGranted, true, old, true, 1, std::nullopt},
        {"saved choice ends in a cancelled dialog", 4, 3, old, 0, 1, Kind::permissionNotGranted, true, old, true, 1, std::nullopt},
        {"a version 3 portal keeps nothing", 3, 3, old, 0, 0, std::nullopt, false, std::nullopt, false, 1, old},
        {"no hidden pointer: the least mode offered", 4, 6, std::nullopt, 0, 0, std::nullopt, false, std::nullopt, true, 2, issued},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SecretStoreMemory secrets;
        if (c.saved)
            storeToken(secrets, *c.saved);
        portal([&](fakeportal::Portal& p) {
            p.script = {};
            p.script.version = c.version;
            p.script.cursorModes = c.cursorModes;
            p.script.selectCode = c.selectCode;
            p.script.startCode = c.startCode;
            p.script.issuedToken = issued;
            p.closedSessions.clear();
            return 0;
        });

        ScreenCastPortal client(secrets, m_clock, m_client);
        std::optional<ScreenCastError> error;
        try {
            client.open(false);
        } catch (const ScreenCastError& e) {
            error = e;
        }

        ASSERT_EQ(error.has_value(), c.error.has_value()) << (error ? error->what() : "no error");
        if (error) {
            EXPECT_EQ(error->kind(), *c.error);
            EXPECT_EQ(QString::fromUtf8(error->what()).contains(QLatin1String("saved screen choice")), c.sentenceNamesSavedChoice)
                << error->what();
            EXPECT_FALSE(client.isOpen());
            EXPECT_TRUE(client.lastStartRefused());
            // The half-made session is not left behind (the close is not waited for).
            EXPECT_TRUE(
                test::waitUntil([&] { return portal([](fakeportal::Portal& p) { return p.closedSessions.contains(p.lastSession); }); }));
        } else {
            ASSERT_EQ(client.streams().size(), 1u);
            EXPECT_EQ(client.streams()[0].size, QSize(1280, 720));
            EXPECT_EQ(client.streams()[0].position, QPoint(0, 0));
            EXPECT_TRUE(client.isOpen());
        }
        const QVariantMap selected = portal([](fakeportal::Portal& p) { return p.selected; });
        EXPECT_EQ(selected.value(QStringLiteral("types")).toUInt(), 1u);
        EXPECT_EQ(selected.value(QStringLiteral("multiple")).toBool(), false);
        EXPECT_EQ(selected.value(QStringLiteral("cursor_mode")).toUInt(), c.cursorMode);
        EXPECT_EQ(selected.contains(QStringLiteral("persist_mode")), c.persistAsked);
        if (c.persistAsked) {
            EXPECT_EQ(selected.value(QStringLiteral("persist_mode")).toUInt(), 2u);
        }
        EXPECT_EQ(selected.contains(QStringLiteral("restore_token")), c.sentToken.has_value());
        if (c.sentToken) {
            EXPECT_EQ(selected.value(QStringLiteral("restore_token")).toString(), *c.sentToken);
        }
        EXPECT_EQ(storedToken(secrets), c.savedAfter);
    }
}

// The screen recorder's own session: the pointer drawn in where the desktop
// can, and a saved choice of its own that leaves the capture's untouched.
TEST_F(ScreenCastPortalTest, ARecordingSessionShowsThePointerAndKeepsItsOwnChoice)
{
    const QString account = QStringLiteral("recording-token");
    storeToken(m_secrets, QStringLiteral("capture-token"));
    portal([](fakeportal::Portal& p) {
        p.script.issuedToken = QStringLiteral("token-1");
        return 0;
    });
    ScreenCastPortal client(m_secrets, m_clock, m_client);
    client.setOptions({account, true});
    client.open(true);
    QVariantMap selected = portal([](fakeportal::Portal& p) { return p.selected; });
    EXPECT_EQ(selected.value(QStringLiteral("cursor_mode")).toUInt(), 2u) << "embedded";
    EXPECT_FALSE(selected.contains(QStringLiteral("restore_token"))) << "the capture's choice is not used up";
    EXPECT_EQ(storedToken(m_secrets), QStringLiteral("capture-token"));
    const SecretStore::ReadResult own = m_secrets.read(account);
    ASSERT_TRUE(own.bytes);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(own.bytes->data()), qsizetype(own.bytes->size())), "token-1");

    // A desktop that cannot draw the pointer in: hidden, as for the capture.
    client.close();
    portal([](fakeportal::Portal& p) {
        p.script.cursorModes = 1;
        return 0;
    });
    client.open(true);
    selected = portal([](fakeportal::Portal& p) { return p.selected; });
    EXPECT_EQ(selected.value(QStringLiteral("cursor_mode")).toUInt(), 1u);
    EXPECT_EQ(selected.value(QStringLiteral("restore_token")).toString(), QStringLiteral("token-1"));
}

TEST_F(ScreenCastPortalTest, SessionLivesUntilEitherSideEndsIt)
{
    storeToken(m_secrets, QStringLiteral("old-token"));
    auto client = std::make_unique<ScreenCastPortal>(m_secrets, m_clock, m_client);
    QString heard;
    client->setClosedHandler([&](const QString& sentence) { heard = sentence; });

    client->open(true);
    EXPECT_TRUE(portal([](fakeportal::Portal& p) { return p.selected.value(QStringLiteral("multiple")).toBool(); }));
    client->open(true);
    EXPECT_EQ(portal([](fakeportal::Portal& p) { return p.sessionsCreated; }), 1) << "the live session is reused";
    const QString first = portal([](fakeportal::Portal& p) { return p.lastSession; });
    // "Capture all displays" switched off: a new session with one monitor.
    client->open(false);
    EXPECT_EQ(portal([](fakeportal::Portal& p) { return p.sessionsCreated; }), 2);
    EXPECT_EQ(portal([](fakeportal::Portal& p) { return p.closedSessions; }), QStringList{first});
    EXPECT_TRUE(heard.isEmpty()) << "our own close is no news";

    const int fd = client->openPipeWireRemote();
    ASSERT_GE(fd, 0);
    struct stat info {};
    EXPECT_EQ(::fstat(fd, &info), 0);
    ::close(fd);

    // The desktop ends the session: a sentence, and no remote without a new open.
    m_service->closeSession(portal([](fakeportal::Portal& p) { return p.lastSession; }));
    ASSERT_TRUE(test::waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_FALSE(client->isOpen());
    EXPECT_THROW(client->openPipeWireRemote(), ScreenCastError);

    // Destruction closes a live session.
    client->open(false);
    const QString last = portal([](fakeportal::Portal& p) { return p.lastSession; });
    client.reset();
    EXPECT_TRUE(test::waitUntil([&] { return portal([](fakeportal::Portal& p) { return p.closedSessions; }).contains(last); }));
}

TEST_F(ScreenCastPortalTest, ChoosingScreensAgainDropsTheSavedChoice)
{
    ScreenCastPortal client(m_secrets, m_clock, m_client);
    client.open(false);
    ASSERT_TRUE(client.hasSavedChoice());
    client.forgetSelection();
    EXPECT_FALSE(client.isOpen());
    EXPECT_FALSE(client.hasSavedChoice());
    EXPECT_EQ(storedToken(m_secrets), std::nullopt);
    client.open(false);
    EXPECT_FALSE(portal([](fakeportal::Portal& p) { return p.selected.contains(QStringLiteral("restore_token")); }));
}

TEST_F(ScreenCastPortalTest, AnUnansweredDialogIsWithdrawn)
{
    struct Case {
        const char* name;
        bool cancel; // else the bound runs out
        const char* sentence;
    };
    const Case cases[] = {
        {"stopped while the dialog is up", true, "stopped before the desktop answered"},
        {"no answer within the bound", false, "did not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int startsBefore = portal([](fakeportal::Portal& p) {
            p.script.answerStart = false;
            p.closedRequests.clear();
            return p.starts;
        });
        ScreenCastPortal client(m_secrets, m_clock, m_client);
        // Once Start was asked, the user walks away or capture is stopped.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (portal([](fakeportal::Portal& p) { return p.starts; }) == startsBefore)
                return;
            watch.stop();
            if (c.cancel)
                client.cancel();
            else
                m_clock.advance(ScreenCastPortal::kAnswerBound);
        });
        watch.start(5);
        try {
            client.open(false);
            ADD_FAILURE() << "open returned";
        } catch (const ScreenCastError& e) {
            EXPECT_EQ(e.kind(), ScreenCastError::Kind::failed);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.sentence))) << e.what();
        }
        EXPECT_FALSE(client.isOpen());
        EXPECT_FALSE(client.lastStartRefused());
        ASSERT_TRUE(test::waitUntil([&] { return portal([](fakeportal::Portal& p) { return p.closedRequests.size(); }) == 1; }));
    }
}

TEST_F(ScreenCastPortalTest, AccessIsALiveSessionOrASavedChoiceTheDesktopDidNotRefuse)
{
    auto client = std::make_shared<ScreenCastPortal>(m_secrets, m_clock, m_client);
    ScreenCaptureAccessWayland access(client);
    EXPECT_FALSE(access.canCapture()) << "never asked";
    EXPECT_EQ(portal([](fakeportal::Portal& p) { return p.sessionsCreated; }), 0) << "the check never prompts";

    EXPECT_TRUE(access.request(false));
    EXPECT_TRUE(access.canCapture());
    client->close();
    EXPECT_TRUE(access.canCapture()) << "the saved choice holds";

    // A refusal stands until the user chooses again.
    portal([](fakeportal::Portal& p) {
        p.script.startCode = 1;
        return 0;
    });
    EXPECT_FALSE(access.request(false));
    EXPECT_FALSE(access.canCapture());

    // A fresh start of the program with a saved choice: granted without a call.
    auto later = std::make_shared<ScreenCastPortal>(m_secrets, m_clock, m_client);
    storeToken(m_secrets, QStringLiteral("token-2"));
    EXPECT_TRUE(ScreenCaptureAccessWayland(later).canCapture());
}

TEST_F(ScreenCastPortalTest, ASecondOpenWhileTheDesktopAsksIsTurnedAway)
{
    portal([](fakeportal::Portal& p) {
        p.script.answerStart = false;
        return 0;
    });
    ScreenCastPortal client(m_secrets, m_clock, m_client);
    std::optional<QString> second;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (portal([](fakeportal::Portal& p) { return p.starts; }) == 0)
            return;
        watch.stop();
        try {
            client.open(true);
        } catch (const ScreenCastError& e) {
            second = QString::fromUtf8(e.what());
        }
        client.cancel();
    });
    watch.start(5);
    EXPECT_THROW(client.open(false), ScreenCastError);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->contains(QLatin1String("still asking"))) << second->toStdString();
    EXPECT_EQ(portal([](fakeportal::Portal& p) { return p.sessionsCreated; }), 1);
}

} // namespace
