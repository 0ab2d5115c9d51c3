#include "app/PermissionManager.h"

#include "common/Clock.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/atspi/AccessibilitySwitch.h"
#include "platform/desktop/ScreenCaptureAccess.h"

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

QStringList g_journal;

void journal(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QByteArray(context.category ? context.category : "") == "com.tavrik.Tavrik.permissions")
        g_journal << message;
}

// The manager over fake probes, a manual clock and a fresh INI store; the
// permissions journal is collected while the fixture lives.
class PermissionManagerTest : public ::testing::Test {
protected:
    PermissionManagerTest() { m_previousHandler = qInstallMessageHandler(journal); }
    ~PermissionManagerTest() override { qInstallMessageHandler(m_previousHandler); }

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        g_journal.clear();
    }

    std::unique_ptr<QSettings> defaults() const
    {
        return std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat);
    }

    std::unique_ptr<PermissionManager> makeManager()
    {
        m_defaults = defaults();
        auto manager =
            std::make_unique<PermissionManager>(PermissionManager::Probes{m_screen, m_accessibility, m_switch}, *m_defaults, m_clock);
        QObject::connect(manager.get(), &PermissionManager::screenRecordingChanged, [this] { ++m_screenSignals; });
        QObject::connect(manager.get(), &PermissionManager::accessibilityChanged, [this] { ++m_accessibilitySignals; });
        return manager;
    }

    QTemporaryDir m_folder;
    ManualClock m_clock;
    std::shared_ptr<ScreenCaptureAccessFake> m_screen = std::make_shared<ScreenCaptureAccessFake>();
    std::shared_ptr<AccessibilityFake> m_accessibility = std::make_shared<AccessibilityFake>();
    std::shared_ptr<AccessibilitySwitchFake> m_switch = std::make_shared<AccessibilitySwitchFake>();
    std::unique_ptr<QSettings> m_defaults;
    int m_screenSignals = 0;
    int m_accessibilitySignals = 0;
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(PermissionManagerTest, StatesFollowTheProbes)
{
    constexpr auto granted = PermissionStatus::granted;
    constexpr auto notGranted = PermissionStatus::notGranted;
    struct Case {
        const char* name;
        bool screen;
        bool busAvailable;
        std::optional<bool> switchOn;
        PermissionStatus expectedScreen;
        PermissionStatus expectedAccessibility;
    };
    const Case cases[] = {
        {"everything there", true, true, true, granted, granted},      {"no display", false, true, true, notGranted, granted},
        {"bus switched off", true, true, false, granted, notGranted},  {"switch unreadable", true, true, std::nullopt, granted, notGranted},
        {"no bus, switch on", true, false, true, granted, notGranted}, {"nothing", false, false, std::nullopt, notGranted, notGranted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_screen->m_granted = c.screen;
        m_accessibility->setAvailable(c.busAvailable);
        m_switch->m_enabled = c.switchOn;
        const auto manager = makeManager();
        EXPECT_EQ(manager->screenRecording(), c.expectedScreen);
        EXPECT_EQ(manager->accessibility(), c.expectedAccessibility);
        EXPECT_FALSE(manager->screenRecordingNeedsRelaunch());
    }
}

TEST_F(PermissionManagerTest, RefreshSignalsAndLogsOnlyRealChanges)
{
    m_screen->m_granted = true;
    m_accessibility->setAvailable(true);
    m_switch->m_enabled = true;
    auto manager = makeManager();
    // Both start as not granted, so creation logs each one already granted.
    EXPECT_EQ(g_journal,
              QStringList({QStringLiteral("Screen Recording status changed: granted=true"),
                           QStringLiteral("Accessibility status changed: granted=true")}));

    g_journal.clear();
    manager->refresh();
    manager->refresh();
    EXPECT_EQ(m_screenSignals, 0);
    EXPECT_EQ(m_accessibilitySignals, 0);
    EXPECT_TRUE(g_journal.isEmpty());

    m_screen->m_granted = false;
    manager->refresh();
    manager->refresh();
    EXPECT_EQ(manager->screenRecording(), PermissionStatus::notGranted);
    EXPECT_EQ(m_screenSignals, 1);
    EXPECT_EQ(m_accessibilitySignals, 0);

    m_switch->m_enabled = false;
    m_screen->m_granted = true;
    manager->refresh();
    EXPECT_EQ(manager->screenRecording(), PermissionStatus::granted);
    EXPECT_EQ(manager->accessibility(), PermissionStatus::notGranted);
    EXPECT_EQ(m_screenSignals, 2);
    EXPECT_EQ(m_accessibilitySignals, 1);
    EXPECT_EQ(g_journal,
              QStringList({QStringLiteral("Screen Recording status changed: granted=false"),
                           QStringLiteral("Screen Recording status changed: granted=true"),
                           QStringLiteral("Accessibility status changed: granted=false")}));
}

TEST_F(PermissionManagerTest, AskingForAccessibilityTurnsTheSessionSwitchOn)
{
    m_accessibility->setAvailable(true);
    m_switch->m_enabled = false;
    auto manager = makeManager();
    ASSERT_EQ(manager->accessibility(), PermissionStatus::notGranted);
    int promptedSignals = 0;
    QObject::connect(manager.get(), &PermissionManager::hasPromptedForAccessibilityChanged, [&] { ++promptedSignals; });

    manager->requestAccessibility();
    EXPECT_EQ(m_switch->m_enabled, true);
    EXPECT_EQ(manager->accessibility(), PermissionStatus::granted);
    EXPECT_EQ(m_accessibilitySignals, 1);
    EXPECT_TRUE(manager->hasPromptedForAccessibility());
    EXPECT_EQ(promptedSignals, 1);
    EXPECT_TRUE(g_journal.contains(QStringLiteral("Requested Accessibility; firstPrompt=true trusted=true")));

    // Already on: the request looks again and leaves the switch alone.
    const int sets = m_switch->m_sets;
    manager->requestAccessibility();
    EXPECT_EQ(m_switch->m_sets, sets);
    EXPECT_EQ(promptedSignals, 1);
    EXPECT_TRUE(g_journal.contains(QStringLiteral("Requested Accessibility; firstPrompt=false trusted=true")));
    EXPECT_FALSE(manager->hasPromptedForScreenRecording());
}

TEST_F(PermissionManagerTest, AccessibilityStaysMissingWhenTheSwitchCannotBeSet)
{
    for (const bool busAvailable : {false, true}) {
        SCOPED_TRACE(busAvailable ? "switch unreadable" : "no bus");
        m_accessibility->setAvailable(busAvailable);
        m_switch->m_enabled = busAvailable ? std::nullopt : std::optional<bool>(false);
        auto manager = makeManager();
        manager->requestAccessibility();
        EXPECT_EQ(manager->accessibility(), PermissionStatus::notGranted);
        EXPECT_EQ(m_accessibilitySignals, 0);
        EXPECT_TRUE(manager->hasPromptedForAccessibility());
    }
}

TEST_F(PermissionManagerTest, PromptedFlagsArePersistedOnceAndReadInALaterRun)
{
    {
        auto manager = makeManager();
        EXPECT_FALSE(manager->hasPromptedForScreenRecording());
        EXPECT_FALSE(defaults()->contains(QLatin1String(PermissionManager::kPromptedScreenRecordingKey)));
        manager->requestScreenRecording();
        EXPECT_TRUE(manager->hasPromptedForScreenRecording());
        EXPECT_TRUE(g_journal.contains(QStringLiteral("Requested Screen Recording; firstPrompt=true granted=false")));
    }
    EXPECT_TRUE(defaults()->value(QLatin1String(PermissionManager::kPromptedScreenRecordingKey)).toBool());
    EXPECT_FALSE(defaults()->contains(QLatin1String(PermissionManager::kPromptedAccessibilityKey)));

    m_screen->m_granted = true;
    auto later = makeManager();
    EXPECT_TRUE(later->hasPromptedForScreenRecording());
    EXPECT_FALSE(later->hasPromptedForAccessibility());
    g_journal.clear();
    m_screen->m_granted = false;
    later->requestScreenRecording();
    EXPECT_EQ(later->screenRecording(), PermissionStatus::notGranted);
    EXPECT_EQ(m_screenSignals, 1);
    EXPECT_TRUE(g_journal.contains(QStringLiteral("Requested Screen Recording; firstPrompt=false granted=false")));
}

TEST_F(PermissionManagerTest, OnePollRefreshesAtOnceAndEveryIntervalUntilStopped)
{
    auto manager = makeManager();
    int pollingSignals = 0;
    QObject::connect(manager.get(), &PermissionManager::pollingChanged, [&] { ++pollingSignals; });
    const int atCreation = m_screen->m_checks;

    manager->startPolling(1s);
    manager->startPolling(1s);
    EXPECT_TRUE(manager->isPolling());
    EXPECT_EQ(pollingSignals, 1);
    EXPECT_EQ(m_screen->m_checks, atCreation + 1) << "the first refresh comes before the first interval";

    m_clock.advance(500ms);
    m_screen->m_granted = true;
    m_clock.advance(500ms);
    EXPECT_EQ(manager->screenRecording(), PermissionStatus::granted);
    m_clock.advance(2s);
    EXPECT_EQ(m_screen->m_checks, atCreation + 4);

    manager->stopPolling();
    EXPECT_FALSE(manager->isPolling());
    m_clock.advance(5s);
    EXPECT_EQ(m_screen->m_checks, atCreation + 4);
    EXPECT_EQ(pollingSignals, 2);

    manager->startPolling(2s);
    m_clock.advance(4s);
    EXPECT_EQ(m_screen->m_checks, atCreation + 7);
    manager.reset();
    m_clock.advance(4s); // no timer left behind that reaches the destroyed manager
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
}

} // namespace
} // namespace tavrik
