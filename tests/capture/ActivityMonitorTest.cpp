#include "capture/ActivityMonitor.h"
#include "capture/CaptureIntent.h"
#include "capture/RecordingState.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC);

// Inputs under which capture runs at 1 s.
ActivityInputs runningInputs()
{
    ActivityInputs in;
    in.recordingEnabled = true;
    in.screenRecordingGranted = true;
    return in;
}

TEST(PauseReasonTest, RawValuesAndTextsRoundTrip)
{
    const struct {
        PauseReason reason;
        const char* raw;
        const char* text;
    } cases[] = {
        {PauseReason::noPermission, "noPermission", "no Screen Recording permission"},
        {PauseReason::disabled, "disabled", "recording is off"},
        {PauseReason::snoozed, "snoozed", "paused for a while"},
        {PauseReason::asleep, "asleep", "the computer is asleep"},
        {PauseReason::displaysAsleep, "displaysAsleep", "displays are asleep"},
        {PauseReason::screenLocked, "screenLocked", "screen is locked"},
        {PauseReason::screenSaver, "screenSaver", "screen saver is running"},
        {PauseReason::excludedApp, "excludedApp", "an excluded app is in front"},
        {PauseReason::privateWindow, "privateWindow", "a private browser window is in front"},
        {PauseReason::secureField, "secureField", "a password field is focused"},
        {PauseReason::thermal, "thermal", "the computer is too hot"},
        {PauseReason::idle, "idle", "you've been away"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.reason), QString::fromLatin1(c.raw));
        EXPECT_EQ(pauseReasonText(c.reason), QString::fromUtf8(c.text));
        EXPECT_EQ(pauseReasonFromRawValue(QString::fromLatin1(c.raw)), c.reason);
        EXPECT_EQ(qHash(c.reason, 7), qHash(QString::fromLatin1(c.raw), 7));
    }
    EXPECT_FALSE(pauseReasonFromRawValue(u"Idle"));
    EXPECT_FALSE(pauseReasonFromRawValue(u""));
}

TEST(CaptureIntentTest, DescriptionsAndEquality)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(CaptureIntent::paused(PauseReason::screenLocked).description(), u"Paused: screen is locked");
    EXPECT_EQ(CaptureIntent::paused(PauseReason::idle).description(), u"Paused: you've been away");
    EXPECT_EQ(CaptureIntent::running(1.0).description(), u"Running at 1 frame / 1 s");
    EXPECT_EQ(CaptureIntent::running(2.0).description(), u"Running at 1 frame / 2 s");
    EXPECT_EQ(CaptureIntent::running(5.0).description(), u"Running at 1 frame / 5 s");
    EXPECT_EQ(CaptureIntent::running(2.5).description(), u"Running at 1 frame / 2.5 s");
    EXPECT_EQ(CaptureIntent::running(0.25).description(), u"Running at 1 frame / 0.3 s");

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(CaptureIntent::running(2.5).description(), u"Running at 1 frame / 2,5 s");
    QLocale::setDefault(QLocale::c());

    EXPECT_EQ(CaptureIntent::paused(PauseReason::idle), CaptureIntent::paused(PauseReason::idle));
    EXPECT_NE(CaptureIntent::paused(PauseReason::idle), CaptureIntent::paused(PauseReason::thermal));
    EXPECT_EQ(CaptureIntent::running(2.0), CaptureIntent::running(2.0));
    EXPECT_NE(CaptureIntent::running(2.0), CaptureIntent::running(1.0));
    EXPECT_NE(CaptureIntent::running(1.0), CaptureIntent::paused(PauseReason::idle));
}

// Each pause reason alone, then the order between neighbours: with every
// reason's condition true, the first in the list wins; removing it uncovers
// the next.
TEST(CaptureIntentTest, EachReasonPausesAndTheOrderDecides)
{
    using Setter = void (*)(ActivityInputs&);
    const struct {
        PauseReason reason;
        Setter apply;
    } reasons[] = {
        {PauseReason::noPermission, [](ActivityInputs& in) { in.screenRecordingGranted = false; }},
        {PauseReason::disabled, [](ActivityInputs& in) { in.recordingEnabled = false; }},
        {PauseReason::snoozed, [](ActivityInputs& in) { in.snoozedUntil = kNow.addSecs(60); }},
        {PauseReason::asleep, [](ActivityInputs& in) { in.systemAsleep = true; }},
        {PauseReason::displaysAsleep, [](ActivityInputs& in) { in.displaysAsleep = true; }},
        {PauseReason::screenLocked, [](ActivityInputs& in) { in.screenLocked = true; }},
        {PauseReason::screenSaver, [](ActivityInputs& in) { in.screenSaverActive = true; }},
        {PauseReason::excludedApp, [](ActivityInputs& in) { in.frontmostExcluded = true; }},
        {PauseReason::privateWindow, [](ActivityInputs& in) { in.privateWindow = true; }},
        {PauseReason::secureField, [](ActivityInputs& in) { in.secureFieldFocused = true; }},
        {PauseReason::thermal, [](ActivityInputs& in) { in.thermalState = ThermalState::critical; }},
        {PauseReason::idle, [](ActivityInputs& in) { in.idleSeconds = 600; }},
    };
    for (const auto& r : reasons) {
        SCOPED_TRACE(rawValue(r.reason).toStdString());
        ActivityInputs alone = runningInputs();
        r.apply(alone);
        EXPECT_EQ(alone.intent(kNow, 90), CaptureIntent::paused(r.reason));
    }
    // All conditions at once; peel them off in order.
    for (std::size_t first = 0; first < std::size(reasons); ++first) {
        SCOPED_TRACE(rawValue(reasons[first].reason).toStdString());
        ActivityInputs in = runningInputs();
        for (std::size_t i = first; i < std::size(reasons); ++i)
            reasons[i].apply(in);
        EXPECT_EQ(in.intent(kNow, 90), CaptureIntent::paused(reasons[first].reason));
    }
}

TEST(CaptureIntentTest, BoundariesAndIntervals)
{
    const struct {
        const char* name;
        void (*apply)(ActivityInputs&);
        CaptureIntent expected;
    } cases[] = {
        {"nothing set", [](ActivityInputs&) {}, CaptureIntent::running(1.0)},
        {"idle exactly 90 s", [](ActivityInputs& in) { in.idleSeconds = 90.0; }, CaptureIntent::paused(PauseReason::idle)},
        {"idle 89.9 s", [](ActivityInputs& in) { in.idleSeconds = 89.9; }, CaptureIntent::running(1.0)},
        {"snooze ended a second ago", [](ActivityInputs& in) { in.snoozedUntil = kNow.addSecs(-1); }, CaptureIntent::running(1.0)},
        {"snooze ends now", [](ActivityInputs& in) { in.snoozedUntil = kNow; }, CaptureIntent::running(1.0)},
        {"critical with low power",
         [](ActivityInputs& in) {
             in.thermalState = ThermalState::critical;
             in.lowPowerMode = true;
         },
         CaptureIntent::paused(PauseReason::thermal)},
        {"serious with low power",
         [](ActivityInputs& in) {
             in.thermalState = ThermalState::serious;
             in.lowPowerMode = true;
         },
         CaptureIntent::running(5.0)},
        {"fair with low power",
         [](ActivityInputs& in) {
             in.thermalState = ThermalState::fair;
             in.lowPowerMode = true;
         },
         CaptureIntent::running(2.0)},
        {"fair alone", [](ActivityInputs& in) { in.thermalState = ThermalState::fair; }, CaptureIntent::running(1.0)},
        {"serious alone", [](ActivityInputs& in) { in.thermalState = ThermalState::serious; }, CaptureIntent::running(5.0)},
        {"low power alone", [](ActivityInputs& in) { in.lowPowerMode = true; }, CaptureIntent::running(2.0)},
        {"no permission and recording off",
         [](ActivityInputs& in) {
             in.screenRecordingGranted = false;
             in.recordingEnabled = false;
         },
         CaptureIntent::paused(PauseReason::noPermission)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityInputs in = runningInputs();
        c.apply(in);
        EXPECT_EQ(in.intent(kNow, 90), c.expected);
    }
}

// A monitor over fakes, with the sources reachable after the monitor took them.
class ActivityMonitorTest : public ::testing::Test {
protected:
    ActivityMonitorTest()
    {
        ActivitySources sources;
        sources.sleep = std::make_unique<SystemFlagSourceFake>();
        sources.screenLock = std::make_unique<SystemFlagSourceFake>();
        sources.screenSaver = std::make_unique<SystemFlagSourceFake>();
        sources.lowPower = std::make_unique<SystemFlagSourceFake>();
        sources.thermal = std::make_unique<ThermalSourceFake>();
        sources.idle = std::make_unique<IdleTimeSourceFake>();
        sources.displayPower = std::make_unique<DisplayPowerSourceFake>();
        sources.frontApp = std::make_unique<FrontAppSourceFake>();
        sleep = static_cast<SystemFlagSourceFake*>(sources.sleep.get());
        lock = static_cast<SystemFlagSourceFake*>(sources.screenLock.get());
        saver = static_cast<SystemFlagSourceFake*>(sources.screenSaver.get());
        lowPower = static_cast<SystemFlagSourceFake*>(sources.lowPower.get());
        thermal = static_cast<ThermalSourceFake*>(sources.thermal.get());
        idle = static_cast<IdleTimeSourceFake*>(sources.idle.get());
        displays = static_cast<DisplayPowerSourceFake*>(sources.displayPower.get());
        front = static_cast<FrontAppSourceFake*>(sources.frontApp.get());
        monitor = std::make_unique<ActivityMonitor>(std::move(sources), clock);
    }

    void startRunning()
    {
        monitor->start();
        monitor->setScreenRecordingGranted(true);
        monitor->setRecordingEnabled(true);
        ASSERT_EQ(monitor->intent(), CaptureIntent::running(1.0));
    }

    ManualClock clock{kNow};
    SystemFlagSourceFake* sleep;
    SystemFlagSourceFake* lock;
    SystemFlagSourceFake* saver;
    SystemFlagSourceFake* lowPower;
    ThermalSourceFake* thermal;
    IdleTimeSourceFake* idle;
    DisplayPowerSourceFake* displays;
    FrontAppSourceFake* front;
    std::unique_ptr<ActivityMonitor> monitor;
};

TEST_F(ActivityMonitorTest, StartsPausedWithoutPermissionAndStartsOnce)
{
    EXPECT_EQ(monitor->intent(), CaptureIntent::paused(PauseReason::noPermission));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    monitor->start();
    monitor->start();
    EXPECT_EQ(sleep->startCount(), 1);
    EXPECT_EQ(front->startCount(), 1);
    EXPECT_EQ(clock.pendingTimerCount(), 1u);
    // Recording off and permission missing: the permission wins.
    EXPECT_EQ(monitor->intent(), CaptureIntent::paused(PauseReason::noPermission));
}

// Each system source drives its input through the monitor, and the intent
// follows both ways.
TEST_F(ActivityMonitorTest, SystemSourcesPauseAndResume)
{
    startRunning();
    struct Case {
        const char* name;
        std::function<void(bool)> set;
        PauseReason reason;
    };
    const Case cases[] = {
        {"sleep", [&](bool on) { sleep->set(on); }, PauseReason::asleep},
        {"lock", [&](bool on) { lock->set(on); }, PauseReason::screenLocked},
        {"screen saver", [&](bool on) { saver->set(on); }, PauseReason::screenSaver},
        {"displays (polled)",
         [&](bool on) {
             displays->setDisplaysAsleep(on);
             clock.advance(3s);
         },
         PauseReason::displaysAsleep},
        {"idle (polled)",
         [&](bool on) {
             idle->setIdleSeconds(on ? 120.0 : 1.0);
             clock.advance(3s);
         },
         PauseReason::idle},
        {"heat (polled)",
         [&](bool on) {
             thermal->setThermalState(on ? ThermalState::critical : ThermalState::nominal);
             clock.advance(3s);
         },
         PauseReason::thermal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(true);
        EXPECT_EQ(monitor->intent(), CaptureIntent::paused(c.reason));
        c.set(false);
        EXPECT_EQ(monitor->intent(), CaptureIntent::running(1.0));
    }
    lowPower->set(true);
    EXPECT_EQ(monitor->intent(), CaptureIntent::running(2.0));
    thermal->setThermalState(ThermalState::serious);
    lowPower->set(false); // the power refresh reads the thermal state too
    EXPECT_EQ(monitor->intent(), CaptureIntent::running(5.0));
}

TEST_F(ActivityMonitorTest, LockedWhileTheScreenSaverRunsThenUnlocked)
{
    startRunning();
    saver->set(true);
    lock->set(true);
    EXPECT_EQ(monitor->intent(), CaptureIntent::paused(PauseReason::screenLocked));
    lock->set(false);
    EXPECT_EQ(monitor->intent(), CaptureIntent::paused(PauseReason::screenSaver));
}

TEST_F(ActivityMonitorTest, SignalsOnlyRealChanges)
{
    startRunning();
    std::vector<CaptureIntent> intents;
    int inputs = 0;
    QObject::connect(monitor.get(), &ActivityMonitor::intentChanged, [&](const CaptureIntent& i) { intents.push_back(i); });
    QObject::connect(monitor.get(), &ActivityMonitor::inputsChanged, [&] { ++inputs; });

    monitor->setRecordingEnabled(true); // the value it has
    EXPECT_EQ(inputs, 0);

    // Idle time growing from 10 to 13 s: inputs change, the intent does not.
    idle->setIdleSeconds(10);
    clock.advance(3s);
    idle->setIdleSeconds(13);
    clock.advance(3s);
    EXPECT_EQ(inputs, 2);
    EXPECT_TRUE(intents.empty());
    EXPECT_EQ(monitor->inputs().idleSeconds, 13.0);

    monitor->setPrivacy(true, true);
    ASSERT_EQ(intents.size(), 1u);
    EXPECT_EQ(intents.front(), CaptureIntent::paused(PauseReason::privateWindow));
    EXPECT_EQ(inputs, 3); // both flags in one step
}

// "Paused until 14:30" ends at 14:30, not at the poll after it.
TEST_F(ActivityMonitorTest, SnoozeEndsAtItsEndBetweenPolls)
{
    startRunning();
    monitor->setSnoozedUntil(clock.now().addSecs(10));
    EXPECT_EQ(monitor->intent(), CaptureIntent::paused(PauseReason::snoozed));
    clock.advance(9s); // polls at 3, 6 and 9 s
    EXPECT_EQ(monitor->intent(), CaptureIntent::paused(PauseReason::snoozed));
    EXPECT_TRUE(monitor->inputs().snoozedUntil.has_value());
    clock.advance(1s);
    EXPECT_EQ(monitor->intent(), CaptureIntent::running(1.0));
    EXPECT_FALSE(monitor->inputs().snoozedUntil.has_value());

    // A pause set again is not ended by the timer of the one before.
    monitor->setSnoozedUntil(clock.now().addSecs(5));
    monitor->setSnoozedUntil(clock.now().addSecs(3600));
    clock.advance(6s);
    EXPECT_EQ(monitor->intent(), CaptureIntent::paused(PauseReason::snoozed));
    monitor->setSnoozedUntil(std::nullopt);
    EXPECT_EQ(monitor->intent(), CaptureIntent::running(1.0));
}

TEST(RecordingStateTest, EachIntentReadsAsOneStateWithItsReasonAndEnd)
{
    using Kind = RecordingState::Kind;
    const QDateTime until = kNow.addSecs(3600);
    const QString untilText = QStringLiteral("Paused until ") + pauseEndText(until);
    const struct Case {
        const char* name;
        bool granted;
        CaptureIntent intent;
        Kind kind;
        QString label;
        QString headline;
    } cases[] = {
        {"running", true, CaptureIntent::running(2.0), Kind::recording, u"Recording"_qs, u"Recording"_qs},
        {"the user's pause", true, CaptureIntent::paused(PauseReason::snoozed), Kind::pausedByUser, untilText, u"Paused"_qs},
        {"switched off", true, CaptureIntent::paused(PauseReason::disabled), Kind::off, u"Recording off"_qs, u"Recording off"_qs},
        {"away", true, CaptureIntent::paused(PauseReason::idle), Kind::paused, u"Paused"_qs, u"Paused"_qs},
        {"a private window", true, CaptureIntent::paused(PauseReason::privateWindow), Kind::lookingAway,
         u"Not recording this window"_qs, u"Not recording this window"_qs},
        // The permission is read before the monitor hears of it.
        {"permission withdrawn", false, CaptureIntent::running(1.0), Kind::needsPermission, u"Needs permission"_qs,
         u"Needs permission"_qs},
        {"permission granted, monitor not told yet", true, CaptureIntent::paused(PauseReason::noPermission), Kind::paused,
         u"Paused"_qs, u"Paused"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingState state = RecordingState::of(c.granted, c.intent, until);
        EXPECT_EQ(state.kind, c.kind);
        EXPECT_EQ(state.isResumable(), c.kind == Kind::pausedByUser);
        EXPECT_EQ(state.isRecording(), c.kind == Kind::recording);
        EXPECT_EQ(state.label(), c.label);
        EXPECT_EQ(state.headline(), c.headline);
        EXPECT_EQ(state.until.has_value(), c.kind == Kind::pausedByUser) << "only the user's pause carries an end";
    }
    EXPECT_EQ(RecordingState::of(true, CaptureIntent::paused(PauseReason::snoozed), std::nullopt).label(), u"Paused"_qs)
        << "an unknown end is not made up";
}

TEST_F(ActivityMonitorTest, FrontAppExclusion)
{
    startRunning();
    front->setFrontApp(FrontApp{42, QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC")});
    EXPECT_EQ(monitor->frontmostBundleID(), QStringLiteral("org.keepassxc.KeePassXC"));
    EXPECT_EQ(monitor->intent(), CaptureIntent::running(1.0));

    // A new excluded set that holds the front app pauses at once.
    monitor->setExcludedBundleIDs({QStringLiteral("org.keepassxc.KeePassXC")});
    EXPECT_EQ(monitor->intent(), CaptureIntent::paused(PauseReason::excludedApp));

    // Ids compare exactly.
    front->setFrontApp(FrontApp{43, QStringLiteral("org.keepassxc.keepassxc"), QStringLiteral("x")});
    EXPECT_EQ(monitor->intent(), CaptureIntent::running(1.0));

    // An application without an id is never excluded.
    monitor->setExcludedBundleIDs({QString()});
    front->setFrontApp(FrontApp{44, QString(), QStringLiteral("nameless")});
    EXPECT_FALSE(monitor->frontmostBundleID().has_value());
    EXPECT_EQ(monitor->intent(), CaptureIntent::running(1.0));

    front->setFrontApp(std::nullopt);
    EXPECT_EQ(monitor->intent(), CaptureIntent::running(1.0));
}

TEST_F(ActivityMonitorTest, UnknownIdleTimeNeverPauses)
{
    startRunning();
    idle->setIdleSeconds(500);
    clock.advance(3s);
    EXPECT_EQ(monitor->intent(), CaptureIntent::paused(PauseReason::idle));
    idle->setIdleSeconds(std::nullopt);
    clock.advance(3s);
    EXPECT_EQ(monitor->intent(), CaptureIntent::running(1.0));
}

} // namespace
} // namespace tavrik
