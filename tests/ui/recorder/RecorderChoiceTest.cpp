// The choices before a recording as pure rules: the area a drag selects
// (clipped to its monitor before the size test, made whole outwards), its
// size label, and the window the picker offers under the pointer.
#include "recorder/AreaSelection.h"
#include "ui/recorder/AreaSelector.h"
#include "ui/recorder/WindowPicker.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

TEST(AreaSelectionTest, ADragSelectsItsRectangleClippedToTheMonitorAndMadeWhole)
{
    const QSize monitor(1440, 900);
    const struct {
        const char* name;
        QPointF start;
        QPointF end;
        std::optional<QRect> expected;
    } cases[] = {
        // 10.3, 779.8, 100.5 × 99.6 made whole outwards.
        {"fractional drag", {10.3, 900 - 20.6}, {110.8, 900 - 120.2}, QRect(10, 779, 101, 101)},
        {"dragged up and left", {110.8, 900 - 120.2}, {10.3, 900 - 20.6}, QRect(10, 779, 101, 101)},
        {"exactly 40 × 40", {100, 100}, {140, 140}, QRect(100, 100, 40, 40)},
        {"39.5 wide", {100, 100}, {139.5, 300}, std::nullopt},
        {"39.5 high", {100, 100}, {300, 139.5}, std::nullopt},
        {"a click", {200, 200}, {200, 200}, std::nullopt},
        {"30 wide on the monitor, 290 with the part past its edge", {1410, 800}, {1700, 1200}, std::nullopt},
        {"past the left and top edges", {-50, -30}, {60.4, 100}, QRect(0, 0, 61, 100)},
        {"past the right edge, wide enough inside", {1380, 100}, {1600, 200}, QRect(1380, 100, 60, 100)},
        {"the whole monitor and beyond", {-10, -10}, {2000, 2000}, QRect(0, 0, 1440, 900)},
        {"wholly off the monitor", {1500, 100}, {1700, 300}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AreaSelection> selection = selectionFromDrag(7, monitor, c.start, c.end);
        ASSERT_EQ(selection.has_value(), c.expected.has_value());
        if (selection) {
            EXPECT_EQ(selection->rect, *c.expected);
            EXPECT_EQ(selection->displayID, 7u);
        }
    }
}

TEST(AreaSelectionTest, TheSizeLabelTruncatesEachSide)
{
    EXPECT_EQ(AreaSelector::sizeText({100.9, 50.2}), QStringLiteral("100 × 50"));
    EXPECT_EQ(AreaSelector::sizeText({0, 0}), QStringLiteral("0 × 0"));
}

TEST(WindowPickerTest, OffersTheFrontmostOrdinaryWindowThatIsNeitherOursNorExcluded)
{
    const qint64 ours = 4242;
    const auto window = [](std::uint32_t id, QString app, QRect bounds, qint64 pid = 100, int layer = 0) {
        return DesktopWindow{id, pid, app, app, app, bounds, layer};
    };
    // Front to back.
    const std::vector<DesktopWindow> windows{
        window(1, u"dock"_qs, {0, 0, 1920, 150}, 100, 1),
        window(2, u"tavrik-bar"_qs, {600, 900, 560, 64}, ours),
        window(3, u"org.keepassxc.KeePassXC"_qs, {1000, 100, 400, 400}),
        window(4, u"org.gnome.Terminal"_qs, {100, 100, 800, 600}),
        window(5, QString(), {0, 0, 1920, 1080}),
    };
    const QSet<QString> excluded{u"org.keepassxc.KeePassXC"_qs};
    const struct {
        const char* name;
        QPointF at;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"a window on a dock's layer is passed over", {200, 120}, 4u},
        {"the frontmost ordinary window", {500, 500}, 4u},
        {"ours is never offered, nor what it covers", {700, 930}, std::nullopt},
        {"an excluded app's is never offered, nor what it covers", {1200, 200}, std::nullopt},
        {"a window without an app identity is offered", {1500, 900}, 5u},
        {"nothing there", {3000, 100}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DesktopWindow> found = WindowPicker::windowAt(windows, c.at, excluded, ours);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->id, *c.expected);
        }
    }
}

} // namespace
} // namespace tavrik
