#pragma once

// Small changes to a still, evenly grey window, and whether the frame intake
// keeps the picture that shows them: a new line of text is kept, a blinking
// cursor is not. One table for every screen source (the intake's own test
// with the damage a toolkit reports, and the X11 and Wayland screens with the
// damage their server reports), so the block rule is held to the same cases
// everywhere.
//
// Coordinates are pixels of a picture at least 1000 pixels wide and 720
// high, from its top-left corner. Rows 400-412 lie between the fingerprint's
// sample rows at that size and at 1000 or 720 pixels high, so only the
// changed blocks within the reported area can tell a change from none.

#include <QColor>
#include <QRect>

#include <array>
#include <vector>

namespace tavrik::test {

struct StillWindowChange {
    const char* name;
    QRect strokes; // dark strokes on every other column of this area
    QRect reported; // the area a toolkit repaints for it
    bool kept;
};

inline constexpr int kStillWindowGrey = 100;
inline constexpr int kStrokeGrey = 20;

inline const std::array<StillWindowChange, 2> kStillWindowChanges{{
    {"a typed line", QRect(100, 400, 200, 13), QRect(100, 400, 200, 13), true}, // 13 blocks
    {"a blinking cursor", QRect(500, 400, 9, 13), QRect(480, 390, 60, 40), false}, // 1 block
}};

// The one-pixel columns the strokes of `area` are made of.
inline std::vector<QRect> strokeColumns(const QRect& area)
{
    std::vector<QRect> columns;
    for (int x = area.left(); x <= area.right(); x += 2)
        columns.emplace_back(x, area.top(), 1, area.height());
    return columns;
}

} // namespace tavrik::test
