// Global hotkeys against a real X server: Xvfb without a window manager (one
// would hold key grabs of its own), keys typed through XTEST with xdotool,
// and a second client holding grabs.
#include "platform/x11/GlobalHotkeysX11.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using test::waitUntil;
using test::XvfbSession;

const KeyCombination kAltShiftSpace{Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier};
const KeyCombination kAltShiftR{Qt::Key_R, Qt::AltModifier | Qt::ShiftModifier};

class GlobalHotkeysX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = XvfbSession::start({1280, 800, false});
        if (!x->isRunning())
            GTEST_SKIP() << x->skipReason().toStdString();
    }

    bool xdotool(const QStringList& arguments) const { return x->run(QStringLiteral("xdotool"), arguments); }
    bool type(const QString& keys) const { return xdotool({QStringLiteral("key"), keys}); }

    // xdotool has returned, so the server has sent its events: a few turns
    // of the event loop hand them to the hotkeys.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    GlobalHotkeys::Handler counter(int& count) const
    {
        return [&count] { ++count; };
    }

    std::unique_ptr<XvfbSession> x;
};

TEST_F(GlobalHotkeysX11Test, FiresOnceOnReleaseWhateverLockIsOn)
{
    GlobalHotkeysX11 hotkeys;
    int fired = 0;
    ASSERT_EQ(hotkeys.add(1, kAltShiftSpace, counter(fired)), std::nullopt);

    for (const QString& lock : {QString(), QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}) {
        SCOPED_TRACE(lock.toStdString());
        fired = 0;
        if (!lock.isEmpty()) {
            ASSERT_TRUE(type(lock));
        }
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt+shift+space")}));
        settle();
        EXPECT_EQ(fired, 0) << "fired on the press";
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt+shift+space")}));
        ASSERT_TRUE(waitUntil([&] { return fired > 0; }));
        settle();
        EXPECT_EQ(fired, 1);

        // Other modifiers, or none, are other combinations.
        ASSERT_TRUE(type(QStringLiteral("shift+space")));
        ASSERT_TRUE(type(QStringLiteral("ctrl+alt+shift+space")));
        settle();
        EXPECT_EQ(fired, 1);
        if (!lock.isEmpty()) {
            ASSERT_TRUE(type(lock));
        }
    }
}

TEST_F(GlobalHotkeysX11Test, CombinationHeldByAnotherClientIsAlreadyInUse)
{
    GlobalHotkeysX11 other;
    GlobalHotkeysX11 ours;
    int otherFired = 0;
    int oursFired = 0;
    ASSERT_EQ(other.add(1, kAltShiftSpace, counter(otherFired)), std::nullopt);

    EXPECT_EQ(ours.add(1, kAltShiftSpace, counter(oursFired)), GlobalHotkeys::Failure::alreadyInUse);
    // The failed attempt took none of the other client's grabs away.
    ASSERT_TRUE(type(QStringLiteral("alt+shift+space")));
    ASSERT_TRUE(waitUntil([&] { return otherFired == 1; }));

    // Once the other client lets go, the combination is free.
    other.remove(1);
    ASSERT_EQ(ours.add(1, kAltShiftSpace, counter(oursFired)), std::nullopt);
    ASSERT_TRUE(type(QStringLiteral("alt+shift+space")));
    ASSERT_TRUE(waitUntil([&] { return oursFired == 1; }));
    settle();
    EXPECT_EQ(otherFired, 1);

    // Within one client too, a combination belongs to one id.
    EXPECT_EQ(ours.add(2, kAltShiftSpace, counter(oursFired)), GlobalHotkeys::Failure::alreadyInUse);
    EXPECT_EQ(ours.add(3, {Qt::Key_VolumeUp, Qt::AltModifier}, counter(oursFired)), GlobalHotkeys::Failure::unsupportedKey);
}

TEST_F(GlobalHotkeysX11Test, ReplacedAndRemovedCombinationsStopFiring)
{
    GlobalHotkeysX11 hotkeys;
    int fired = 0;
    ASSERT_EQ(hotkeys.add(1, kAltShiftSpace, counter(fired)), std::nullopt);
    ASSERT_EQ(hotkeys.add(1, kAltShiftR, counter(fired)), std::nullopt);

    ASSERT_TRUE(type(QStringLiteral("alt+shift+space")));
    ASSERT_TRUE(type(QStringLiteral("alt+shift+r")));
    ASSERT_TRUE(waitUntil([&] { return fired > 0; }));
    settle();
    EXPECT_EQ(fired, 1);

    // A released combination can be taken by another client again.
    hotkeys.remove(1);
    GlobalHotkeysX11 other;
    EXPECT_EQ(other.add(1, kAltShiftR, [] {}), std::nullopt);
    ASSERT_TRUE(type(QStringLiteral("alt+shift+r")));
    settle();
    EXPECT_EQ(fired, 1);
}

} // namespace
} // namespace tavrik
