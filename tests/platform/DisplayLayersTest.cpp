// Which layers a session gets, from what the process can tell about it.
#include "platform/desktop/DisplayLayers.h"

#include <gtest/gtest.h>

using namespace tavrik;

namespace {

TEST(DisplayLayersTest, WaylandWhereverACompositorDrawsTheScreen)
{
    struct Case {
        const char* name;
        DisplaySessionFacts facts;
        DisplayLayers layers;
    };
    const Case cases[] = {
        {"an X11 session", {false, QStringLiteral("xcb"), false}, DisplayLayers::x11},
        {"an X11 session before Qt starts", {false, {}, std::nullopt}, DisplayLayers::x11},
        {"no display at all", {false, QStringLiteral("offscreen"), std::nullopt}, DisplayLayers::x11},
        {"Qt on the Wayland platform", {true, QStringLiteral("wayland"), std::nullopt}, DisplayLayers::wayland},
        {"Qt on Wayland with EGL", {true, QStringLiteral("wayland-egl"), std::nullopt}, DisplayLayers::wayland},
        {"XWayland forced by the user", {true, QStringLiteral("xcb"), true}, DisplayLayers::wayland},
        {"a real X server beside a compositor", {true, QStringLiteral("xcb"), false}, DisplayLayers::x11},
        {"a compositor and no X server", {true, QStringLiteral("xcb"), std::nullopt}, DisplayLayers::wayland},
        {"a compositor, offscreen Qt", {true, QStringLiteral("offscreen"), std::nullopt}, DisplayLayers::wayland},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseDisplayLayers(c.facts), c.layers) << c.name;
}

TEST(DisplayLayersTest, TheLogLineSaysWhy)
{
    EXPECT_EQ(describeDisplayLayers(DisplayLayers::x11, {false, QStringLiteral("xcb"), std::nullopt}),
              QStringLiteral("X11 layers: an X11 session"));
    EXPECT_EQ(describeDisplayLayers(DisplayLayers::wayland, {true, QStringLiteral("xcb"), true}),
              QStringLiteral("Wayland layers: a Wayland compositor draws the screen (Qt runs on xcb)"));
}

} // namespace
