/*
 * Checks PlacedFrame with one available area and one anchor. A frame is centred on the anchor when
 * there is one and otherwise keeps its place. It is then moved, or shrunk no lower than its
 * minimum, until it lies inside the area.
 */
#include "ui/window_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, PlacedFrameStaysInsideTheAvailableArea) {
  // A laptop screen whose task bar takes the bottom 40 pixels.
  const QRect available(0, 0, 1366, 728);
  const QRect mainWindow(134, 50, 1101, 525);
  struct Case {
    const char* what;
    QRect frame;
    QSize minimum;
    QRect anchor;
    QRect expected;
  };
  // Centred case traced: the anchor's centre is 134 + 1101/2 = 684.5 and 50 + 525/2 = 312.5, so a
  // 500 by 300 frame lands at 684.5 - 250 → 434 and 312.5 - 150 → 162. Partly below: 600 + 391
  // passes 728, so y becomes 728 - 391 = 337.
  const Case cases[] = {
      {"fits, centred on the main window", {0, 0, 500, 300}, {100, 100}, mainWindow, {434, 162, 500, 300}},
      {"taller than the room above the main window's centre: moved down to the top",
       {0, 0, 1304, 700},
       {100, 100},
       mainWindow,
       {33, 0, 1304, 700}},
      {"taller than the screen: shrunk to it", {0, 0, 904, 904}, {100, 100}, mainWindow, {232, 0, 904, 728}},
      {"minimum taller than the screen: the title bar stays on it",
       {0, 0, 400, 900},
       {400, 800},
       mainWindow,
       {484, 0, 400, 800}},
      {"no anchor: stays where it is", {50, 50, 483, 391}, {483, 391}, {}, {50, 50, 483, 391}},
      {"no anchor, partly below: moved up", {50, 600, 483, 391}, {483, 391}, {}, {50, 337, 483, 391}},
      {"left of the screen: moved right", {-200, -61, 300, 200}, {10, 10}, {}, {0, 0, 300, 200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlacedFrame(c.frame, c.minimum, available, c.anchor), c.expected) << c.what;
  }
  // A second screen to the right keeps the window on that screen.
  EXPECT_EQ(PlacedFrame({1400, 900, 600, 400}, {10, 10}, {1366, 0, 1920, 1040}, {}), QRect(1400, 640, 600, 400));
}

}  // namespace
