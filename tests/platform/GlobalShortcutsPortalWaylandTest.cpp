// The shortcuts layer on the private Wayland desktop, whose portal has no
// shortcuts backend: the layer must see that, so the settings offer the
// desktop's own keyboard settings instead.
#include "platform/wayland/GlobalShortcutsPortal.h"

#include "support/XvfbSession.h"

#include <gtest/gtest.h>

using namespace tavrik;

namespace {

TEST(GlobalShortcutsPortalWaylandTest, ADesktopWithoutTheShortcutsPortalIsSeenAsSuch)
{
    if (qEnvironmentVariableIsEmpty("TAVRIK_WAYLAND_SESSION"))
        GTEST_SKIP() << "needs tests/support/with-wayland";
    EXPECT_FALSE(GlobalShortcutsPortal::available());

    // Used anyway, it asks once and reports the refusal; it never hangs on a
    // portal that cannot answer.
    GlobalShortcutsPortal portal({{1, QStringLiteral("search"), QStringLiteral("Open or close the search panel")}});
    int changes = 0;
    portal.setChangedHandler([&] { ++changes; });
    const KeyCombination combination{Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier};
    EXPECT_EQ(portal.add(1, combination, [] {}), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    EXPECT_TRUE(portal.refused());
    EXPECT_EQ(portal.add(1, combination, [] {}), GlobalHotkeys::Failure::unavailable);
}

} // namespace
