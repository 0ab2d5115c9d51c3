// Where a panel appears: the placement rule without a display.
#include "app/WindowManager.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using Screen = WindowManager::ScreenArea;

TEST(WindowManagerPlacement, PanelGoesOnTheScreenUnderThePointerBelowItsTop)
{
    // A primary screen with a 30-pixel top bar, and a smaller one to its right.
    const Screen left{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}, true};
    const Screen right{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, false};
    const Screen short_{{0, 0, 1920, 800}, {0, 30, 1920, 770}, true};
    const QSize panel(900, 680);
    const struct {
        const char* name;
        std::vector<Screen> screens;
        QPoint pointer;
        QSize size;
        QRect expected;
    } table[] = {
        // Centred; the top edge 28 % of the free height below the top bar.
        {"pointer on the primary", {left, right}, {100, 900}, panel, {510, 30 + 104, 900, 680}},
        {"pointer on the second screen", {left, right}, {2500, 500}, panel, {1920 + 190, 96, 900, 680}},
        {"pointer on the first column of the second", {left, right}, {1920, 0}, panel, {2110, 96, 900, 680}},
        {"pointer on the last column of the first", {left, right}, {1919, 0}, panel, {510, 134, 900, 680}},
        // Off every screen: the primary, wherever it is in the list; else the first.
        {"no screen under the pointer", {{right.frame, right.available, false}, left}, {-50, -50}, panel, {510, 134, 900, 680}},
        {"no primary either", {right, {left.frame, left.available, false}}, {-50, -50}, panel, {2110, 96, 900, 680}},
        // 28 % of a 90-pixel free height is less than the 40-pixel minimum.
        {"small free height", {short_}, {10, 10}, panel, {510, 30 + 40, 900, 680}},
        // The minimum gap would push the bottom out: the bottom edge stays in.
        {"bottom kept inside", {short_}, {10, 10}, {900, 750}, {510, 50, 900, 750}},
        // Taller and wider than the area: the top-left corner stays on it.
        {"larger than the screen", {short_}, {10, 10}, {2000, 900}, {0, 30, 2000, 900}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WindowManager::placeAtPointer(row.screens, row.pointer, row.size), row.expected);
    }
    EXPECT_EQ(WindowManager::placeAtPointer({}, {0, 0}, panel), std::nullopt) << "no screens: the caller centres it";
}

} // namespace
} // namespace tavrik
