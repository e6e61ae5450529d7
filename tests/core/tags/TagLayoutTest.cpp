/*
 * Checks the geometry behind the tags: a tag's size and frame, the turn between the two coordinate
 * systems, the choice of a screen, whether a tag is shown, and the placement read back after a
 * drop. Each call gets all its input as arguments, so the tests share constant rectangles but no
 * state. Frames and drops use screen coordinates, with y growing upward; the visibility cases use
 * window-list coordinates, with y growing downward, so rectangles must not be carried from one
 * group to the other.
 */
#include <gtest/gtest.h>

#include "core/tags/RectMath.h"
#include "core/tags/TagLayout.h"

namespace qv::test {
namespace {

using TagLayout::frame;
using TagLayout::tagSize;

// A 1440 x 900 display with a 25-point menu bar at the top.
const Rect visible = makeRect(0, 0, 1440, 875);
// A 1000 x 600 window wholly inside it.
const Rect window = makeRect(200, 150, 1000, 600);
// The size tagSize gives for a horizontal chip of length 60.
const Size chip60{60, 13};

// The horizontal inset counts from the side the corner names, the vertical one from its top or
// bottom edge.
WindowOverlayPlacement at(WindowOverlayCorner corner, double insetX = 8, double insetY = 6, bool vertical = false) {
    return {corner, insetX, insetY, vertical};
}

TEST(TagLayoutFrame, TopRightWithDefaultInsetsSitsAtMaxXMinus68AndMaxYMinus19) {
    // The window's right edge is at 1200 and its top at 750, so the tag's origin is (1200 - 8 -
    // 60, 750 - 6 - 13) = (1132, 731).
    EXPECT_EQ(frame(window, visible, at(WindowOverlayCorner::topRight), chip60),
              makeRect(maxX(window) - 68, maxY(window) - 19, 60, 13));
}

TEST(TagLayoutFrame, EachCornerTakesItsOwnEdges) {
    // Left and bottom corners just add the inset to the window's origin at (200, 150); right and
    // top ones must also take off the tag's own size, because a frame's origin is its lower left.
    EXPECT_EQ(frame(window, visible, at(WindowOverlayCorner::topLeft), chip60), makeRect(208, 731, 60, 13));
    EXPECT_EQ(frame(window, visible, at(WindowOverlayCorner::bottomLeft), chip60), makeRect(208, 156, 60, 13));
    EXPECT_EQ(frame(window, visible, at(WindowOverlayCorner::bottomRight), chip60), makeRect(1132, 156, 60, 13));
}

TEST(TagLayoutFrame, AnInsetTooLargeForTheWindowIsReducedToKeepTheTagInside) {
    // insetX 2000: the effective inset is 940, so the tag reaches the left edge.
    const Rect r = frame(window, visible, at(WindowOverlayCorner::topRight, 2000), chip60);
    // 940 is 1000 - 60, the largest inset that still leaves the whole tag inside the window.
    EXPECT_EQ(maxX(window) - maxX(r), 940);
    EXPECT_EQ(minX(r), minX(window));
    // The vertical limit is 600 - 13 = 587, which puts the tag's bottom exactly on the window's.
    const Rect low = frame(window, visible, at(WindowOverlayCorner::topRight, 8, 2000), chip60);
    EXPECT_EQ(minY(low), minY(window));
}

TEST(TagLayoutFrame, NegativeInsetsActAsZero) {
    // Taken as they are, these insets would put the tag at (195, 147), outside the window.
    EXPECT_EQ(frame(window, visible, at(WindowOverlayCorner::bottomLeft, -5, -3), chip60),
              makeRect(minX(window), minY(window), 60, 13));
}

TEST(TagLayoutFrame, AWindowSmallerThanTheTagGetsItOnItsLeftAndBottomEdgesWhateverTheCorner) {
    // The room left over is negative both ways, 40 - 60 and 8 - 13, so no inset fits. Counting
    // back from the right edge at 340 would start the tag at 280, left of the window; it is held
    // at 300 instead and overhangs on the right.
    const Rect narrow = makeRect(300, 300, 40, 8);
    for (const auto corner : {WindowOverlayCorner::topLeft, WindowOverlayCorner::topRight,
                              WindowOverlayCorner::bottomLeft, WindowOverlayCorner::bottomRight}) {
        const Rect r = frame(narrow, visible, at(corner), chip60);
        EXPECT_EQ(minX(r), minX(narrow)) << toString(corner);
        EXPECT_GT(maxX(r), maxX(narrow)) << toString(corner);  // overhangs the right edge
        EXPECT_EQ(minY(r), minY(narrow)) << toString(corner);
    }
}

TEST(TagLayoutFrame, ABottomPanelLiftsATagAtABottomCornerToTheVisibleFramesBottom) {
    const Rect aboveDock = makeRect(0, 70, 1440, 805);  // a 70-point dock at the bottom
    const Rect lowWindow = makeRect(200, 20, 1000, 600);  // its lower 50 points behind the dock
    const Rect r = frame(lowWindow, aboveDock, at(WindowOverlayCorner::bottomLeft), chip60);
    // The window alone would give 20 + 6 = 26. The visible frame's bottom replaces that value, and
    // the inset is not added on top of it.
    EXPECT_EQ(minY(r), 70);
    EXPECT_EQ(minX(r), 208);
    // A top corner of the same window is untouched.
    EXPECT_EQ(frame(lowWindow, aboveDock, at(WindowOverlayCorner::topRight), chip60),
              makeRect(1132, 601, 60, 13));
}

TEST(TagLayoutFrame, AWindowWhollyOffTheVisibleFrameGetsItsTagInsideTheVisibleFrame) {
    // Between them the three windows need a pull in every direction: the first lies to the right,
    // the second below and to the left, the third above the visible frame.
    for (const Rect off : {makeRect(1600, 300, 800, 600), makeRect(-1200, -900, 800, 600),
                           makeRect(300, 900, 800, 400)}) {
        const Rect r = frame(off, visible, at(WindowOverlayCorner::topRight), chip60);
        EXPECT_GE(minX(r), minX(visible));
        EXPECT_LE(maxX(r), maxX(visible));
        EXPECT_GE(minY(r), minY(visible));
        EXPECT_LE(maxY(r), maxY(visible));
    }
    // Anchored at (2332, 881), then pulled to the visible frame's top-right.
    EXPECT_EQ(frame(makeRect(1600, 300, 800, 600), visible, at(WindowOverlayCorner::topRight), chip60),
              makeRect(1380, 862, 60, 13));
}

TEST(TagLayoutFrame, VerticalChipAtBottomLeftIs13WideAndLTallFromTheCornerPlusInsets) {
    const Size size = tagSize(WindowOverlayStyle::chip, true, 60);
    EXPECT_EQ(size, (Size{13, 60}));
    // The size passed in is already turned, and frame uses it as given. The caller must therefore
    // take the size from tagSize with the same isVertical as the placement has.
    EXPECT_EQ(frame(window, visible, at(WindowOverlayCorner::bottomLeft, 8, 6, true), size),
              makeRect(minX(window) + 8, minY(window) + 6, 13, 60));
}

TEST(TagLayoutTagSize, DotIgnoresIsVerticalAndChipTurnsWithIt) {
    // A dot ignores the length as well, so a long name does not stretch it.
    EXPECT_EQ(tagSize(WindowOverlayStyle::dot, false, 60), (Size{11, 11}));
    EXPECT_EQ(tagSize(WindowOverlayStyle::dot, true, 60), (Size{11, 11}));
    EXPECT_EQ(tagSize(WindowOverlayStyle::chip, false, 60), (Size{60, 13}));
    EXPECT_EQ(tagSize(WindowOverlayStyle::chip, true, 60), (Size{13, 60}));
}

TEST(TagLayoutFlipped, TurnsBetweenTheTwoSystemsBothWays) {
    const Rect ax = makeRect(200, 150, 1000, 600);
    const Rect screen = TagLayout::flipped(ax, 900);
    EXPECT_EQ(screen, makeRect(200, 150, 1000, 600));  // symmetric here: 900 - 150 - 600 = 150
    // The origin moves from the top edge to the bottom one, so the rectangle's height comes off
    // too: 900 - 20 - 40 = 840. The rectangle above would pass even if nothing were turned; this
    // one would not.
    EXPECT_EQ(TagLayout::flipped(makeRect(10, 20, 30, 40), 900), makeRect(10, 840, 30, 40));
    // One function serves both directions, since applying the same sum again gives 900 - 840 - 40
    // = 20.
    EXPECT_EQ(TagLayout::flipped(TagLayout::flipped(makeRect(10, 20, 30, 40), 900), 900), makeRect(10, 20, 30, 40));
}

TEST(TagLayoutScreenContaining, SideBySideComparesTheHorizontalCentreThenFallsBackToTheMainScreen) {
    const ScreenInfo left{makeRect(0, 0, 1440, 900), makeRect(0, 0, 1440, 875)};
    const ScreenInfo right{makeRect(1440, 0, 1920, 1080), makeRect(1440, 0, 1920, 1080)};
    const std::vector<ScreenInfo> screens{left, right};
    // The centre is at (200, 5050), far above both screens, so here x alone picks the screen.
    EXPECT_EQ(TagLayout::screenContaining(makeRect(100, 5000, 200, 100), screens, std::nullopt), left);
    // The window starts on the left screen, but its centre is at 1500, beyond the shared edge at
    // 1440.
    EXPECT_EQ(TagLayout::screenContaining(makeRect(1400, 0, 200, 100), screens, std::nullopt), right);
    EXPECT_EQ(TagLayout::screenContaining(makeRect(1340, 0, 200, 100), screens, std::nullopt), left);  // on the shared edge
    // The centre at 5100 lies past both screens, which end at 3360. Only then is the main screen
    // used, and without one there is no result.
    EXPECT_EQ(TagLayout::screenContaining(makeRect(5000, 0, 200, 100), screens, right), right);
    EXPECT_EQ(TagLayout::screenContaining(makeRect(5000, 0, 200, 100), screens, std::nullopt), std::nullopt);
}

TEST(TagLayoutScreenContaining, OfScreensStackedVerticallyTheOneHoldingTheCentreWins) {
    const ScreenInfo primary{makeRect(0, 0, 1280, 800), makeRect(0, 30, 1280, 770)};
    const ScreenInfo above{makeRect(0, 800, 1280, 800), makeRect(0, 800, 1280, 800)};
    // Both screens span the same x range, so x alone would pick the first in the list for every
    // window here. The centre's y, 1150 and then 250, has to tell them apart.
    const std::vector<ScreenInfo> screens{primary, above};
    EXPECT_EQ(TagLayout::screenContaining(makeRect(100, 1000, 400, 300), screens, std::nullopt), above);
    EXPECT_EQ(TagLayout::screenContaining(makeRect(100, 100, 400, 300), screens, std::nullopt), primary);
    // Off both vertically: the first that spans the centre's x.
    EXPECT_EQ(TagLayout::screenContaining(makeRect(100, 3000, 400, 300), screens, std::nullopt), primary);
}

// The visibility walk, window-list coordinates.
constexpr Pid claude = 500;
constexpr Pid agent = 42;
constexpr Pid other = 777;
// Spans x 1100 to 1160 and y 100 to 113. The next rectangle contains it and the one after is clear
// of it.
const Rect tag = makeRect(1100, 100, 60, 13);
const Rect overTag = makeRect(1000, 50, 300, 300);
const Rect elsewhere = makeRect(0, 500, 300, 300);

// Layer 0 is the one for normal windows. Owner, bounds and layer can each be left unset, to make
// the incomplete entries that the walk has to skip.
WindowListEntry entry(std::optional<Pid> pid, std::optional<Rect> bounds, std::optional<int> layer = 0,
                      Insets ownMargin = {}) {
    return {pid, bounds, layer, ownMargin};
}

TEST(TagLayoutIsShown, DecidesByTheFrontmostWindowThatTouchesTheTag) {
    struct Case {
        const char* what;
        // Unset means there is no list at all, which is not the same as an empty list.
        std::optional<std::vector<WindowListEntry>> windows;
        bool shown;
    };
    // Entries run from front to back, and the first normal window that overlaps the tag decides:
    // one of the tag's process shows it, another application's hides it. A partial overlap is
    // enough, as with the 20 x 20 window, while one starting at 1160 only shares the tag's edge.
    // If the walk ends undecided the tag is hidden, but with no list to walk it is shown.
    const std::vector<Case> cases = {
        {"own window in front", std::vector{entry(claude, overTag), entry(other, overTag)}, true},
        {"another application's normal window in front", std::vector{entry(other, overTag), entry(claude, overTag)},
         false},
        {"a window that does not touch the tag is passed over",
         std::vector{entry(other, elsewhere), entry(claude, overTag)}, true},
        {"other layers are passed over (dock, menu bar, floating panels)",
         std::vector{entry(other, overTag, 20), entry(other, overTag, 25), entry(claude, overTag)}, true},
        {"a window without a layer is passed over", std::vector{entry(other, overTag, std::nullopt),
                                                                entry(claude, overTag)},
         true},
        {"the agent's own windows are passed over, even normal ones",
         std::vector{entry(agent, overTag), entry(agent, tag), entry(claude, overTag)}, true},
        {"entries without an owner or bounds are passed over",
         std::vector{entry(std::nullopt, overTag), entry(other, std::nullopt), entry(claude, overTag)}, true},
        {"own window not touching the tag decides nothing", std::vector{entry(claude, elsewhere)}, false},
        {"no decision hides", std::vector{entry(other, elsewhere), entry(other, overTag, 3)}, false},
        {"an empty list hides", std::vector<WindowListEntry>{}, false},
        {"no list at all shows", std::nullopt, true},
        {"a window only touching the tag's edge does not cover it",
         std::vector{entry(other, makeRect(1160, 100, 100, 100)), entry(claude, overTag)}, true},
        {"a second window of the same process in front keeps it shown",
         std::vector{entry(claude, makeRect(1120, 90, 20, 20)), entry(other, overTag)}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(TagLayout::isShown(c.windows, tag, claude, agent), c.shown) << c.what;
}

// Dropping a tag, screen coordinates.
const Rect W = makeRect(100, 100, 1000, 600);  // centre (600, 400)

// The corner is chosen by the panel's centre, so the cases name that point. A chip centred at
// (130, 420) has its origin at (100, 413.5).
Rect panelCentredAt(double x, double y, Size size = chip60) {
    return makeRect(x - size.width / 2, y - size.height / 2, size.width, size.height);
}

TEST(TagLayoutDropped, NearTheMiddleOfTheLeftEdgeAChipTurnsVerticalAtALeftCorner) {
    // The centre is 30 points from the left edge and 280 from the top, and it lies left of and
    // above the window's centre.
    const Rect panel = panelCentredAt(130, 420);
    const auto placement = TagLayout::dropped(W, panel, WindowOverlayStyle::chip);
    EXPECT_EQ(placement.corner, WindowOverlayCorner::topLeft);
    EXPECT_TRUE(placement.isVertical);
    // The insets come from the panel as it was dropped, still horizontal, not from the turned
    // chip: 100 - 100 = 0 here and 700 - 426.5 = 273.5 below.
    EXPECT_EQ(placement.insetX, minX(panel) - 100);
    EXPECT_EQ(placement.insetY, 700 - maxY(panel));
}

TEST(TagLayoutDropped, NearTheTopEdgeAwayFromTheSidesItStaysHorizontal) {
    const Rect panel = panelCentredAt(450, 680);
    const auto placement = TagLayout::dropped(W, panel, WindowOverlayStyle::chip);
    EXPECT_EQ(placement.corner, WindowOverlayCorner::topLeft);
    EXPECT_FALSE(placement.isVertical);
    // The panel's origin is at 450 - 30 = 420, which is 320 from the left edge. Its top is at
    // 686.5, 13.5 below the window's.
    EXPECT_EQ(placement.insetX, 320);
    EXPECT_EQ(placement.insetY, 13.5);
}

TEST(TagLayoutDropped, ADotNearASideStaysADot) {
    const auto placement = TagLayout::dropped(W, panelCentredAt(1090, 380, {11, 11}), WindowOverlayStyle::dot);
    // 380 is below the centre line at 400, so the vertical inset counts from the bottom: 374.5 -
    // 100 = 274.5. The dot's right edge at 1095.5 leaves 4.5.
    EXPECT_EQ(placement.corner, WindowOverlayCorner::bottomRight);
    EXPECT_FALSE(placement.isVertical);
    EXPECT_EQ(placement.insetX, 4.5);
    EXPECT_EQ(placement.insetY, 274.5);
}

TEST(TagLayoutDropped, CentreLinesGoToTheRightAndTheBottom) {
    // The three drops lie on the vertical centre line, on the horizontal one, and on both, so each
    // tie is checked alone and then together.
    EXPECT_EQ(TagLayout::dropped(W, panelCentredAt(600, 650), WindowOverlayStyle::chip).corner,
              WindowOverlayCorner::topRight);
    EXPECT_EQ(TagLayout::dropped(W, panelCentredAt(300, 400), WindowOverlayStyle::chip).corner,
              WindowOverlayCorner::bottomLeft);
    EXPECT_EQ(TagLayout::dropped(W, panelCentredAt(600, 400), WindowOverlayStyle::chip).corner,
              WindowOverlayCorner::bottomRight);
}

TEST(TagLayoutDropped, InsetsOutsideTheWindowAreSavedAsZero) {
    // Partly above the top edge.
    const auto above = TagLayout::dropped(W, panelCentredAt(900, 702), WindowOverlayStyle::chip);
    EXPECT_EQ(above.corner, WindowOverlayCorner::topRight);
    // The panel's top is at 708.5, above the window's 700, so the inset would be -8.5. The
    // horizontal inset is inside the window and is kept as it is.
    EXPECT_EQ(above.insetY, 0);
    EXPECT_EQ(above.insetX, 1100 - 930);
    // On another screen, far to the right and below: both insets negative.
    const auto away = TagLayout::dropped(W, panelCentredAt(3000, -500), WindowOverlayStyle::chip);
    // The centre still picks the corner however far off it is. The raw insets would be 1100 - 3030
    // = -1930 and -506.5 - 100 = -606.5.
    EXPECT_EQ(away.corner, WindowOverlayCorner::bottomRight);
    EXPECT_EQ(away.insetX, 0);
    EXPECT_EQ(away.insetY, 0);
}

}  // namespace
}  // namespace qv::test
