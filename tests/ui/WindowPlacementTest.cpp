/*
 * Checks ui::placeWindow, which turns a preferred size, a minimum, the available screen area and
 * the frame margins into the window's geometry and minimum size.
 */
#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

// The main window on screens of every size: inside the available area with its frame, title
// bar first.
TEST(WindowPlacement, StaysOnTheAvailableScreenWithItsTitleAndMenuBar) {
    // Worked: on 1920×1080, 720×572 is centred at ((1920−720)/2, (1080−572)/2) = (600, 254); a 4+4
    // by 30+4 frame makes the outer box 728×606, hence (596, 237); on 640×450 that frame shrinks
    // the client to 632×416 and the minimum follows it.
    const struct {
        const char* name;
        QRect available;
        QRect geometry;
        QSize minimum;
        QMargins frame = {};
    } cases[] = {
        {"large screen: centred", {0, 0, 1920, 1080}, {600, 254, 720, 572}, {720, 560}},
        {"panel at the top", {0, 32, 1920, 1048}, {600, 270, 720, 572}, {720, 560}},
        {"1280 x 900 at twice the scale", {0, 0, 640, 450}, {0, 0, 640, 450}, {640, 450}},
        {"short screen beside a left panel", {48, 0, 1232, 540}, {304, 0, 720, 540}, {720, 540}},
        {"second screen to the right", {1920, 0, 1280, 1024}, {2200, 226, 720, 572}, {720, 560}},
        {"framed on a large screen",
         {0, 0, 1920, 1080},
         {596, 237, 720, 572},
         {720, 560},
         {4, 30, 4, 4}},
        {"framed, 1280 x 900 at twice the scale",
         {0, 0, 640, 450},
         {0, 0, 632, 416},
         {632, 416},
         {4, 30, 4, 4}},
        {"framed under a top panel",
         {0, 32, 1920, 1048},
         {596, 253, 720, 572},
         {720, 560},
         {4, 30, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The preferred size is 720×572 and the minimum 720×560 in every case; only the screen and
        // the frame vary.
        const ui::WindowPlacement p = ui::placeWindow({720, 572}, {720, 560}, c.available, c.frame);
        EXPECT_EQ(p.geometry, c.geometry);
        EXPECT_EQ(p.minimum, c.minimum);
        // The frame's outer rectangle, from the position move() takes.
        const QRect outer(p.geometry.topLeft(),
                          p.geometry.size() + QSize(c.frame.left() + c.frame.right(),
                                                    c.frame.top() + c.frame.bottom()));
        EXPECT_TRUE(c.available.contains(outer)) << outer.width() << "x" << outer.height();
    }
}
