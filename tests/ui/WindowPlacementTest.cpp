#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

// The main window on screens of every size: inside the available area, title bar first.
TEST(WindowPlacement, StaysOnTheAvailableScreenWithItsTitleAndMenuBar) {
    const struct {
        const char* name;
        QRect available;
        QRect geometry;
        QSize minimum;
    } cases[] = {
        {"large screen: centred", {0, 0, 1920, 1080}, {600, 254, 720, 572}, {720, 560}},
        {"panel at the top", {0, 32, 1920, 1048}, {600, 270, 720, 572}, {720, 560}},
        {"1280 x 900 at twice the scale", {0, 0, 640, 450}, {0, 0, 640, 450}, {640, 450}},
        {"short screen beside a left panel", {48, 0, 1232, 540}, {304, 0, 720, 540}, {720, 540}},
        {"second screen to the right", {1920, 0, 1280, 1024}, {2200, 226, 720, 572}, {720, 560}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::WindowPlacement p = ui::placeWindow({720, 572}, {720, 560}, c.available);
        EXPECT_EQ(p.geometry, c.geometry);
        EXPECT_EQ(p.minimum, c.minimum);
        EXPECT_TRUE(c.available.contains(p.geometry.topLeft()));
    }
}
