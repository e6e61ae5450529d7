/*
 * Checks the arithmetic that turns the struts of panels into the visible part of a monitor; no X
 * server is needed. Hand-made struts go into visibleFrame and raw property values into strut, both
 * measured against one root that holds two monitors.
 */
#include <gtest/gtest.h>

#include "linux/x11/X11WorkArea.h"

namespace qv::test {
namespace {

using X11WorkArea::Strut;

Rect rect(double x, double y, double width, double height) { return Rect{{x, y}, {width, height}}; }

// Two monitors side by side, 1280 x 800 each, on a root of 2560 x 800.
const Size root{2560, 800};
const Rect left = rect(0, 0, 1280, 800);
const Rect right = rect(1280, 0, 1280, 800);

// Both ends are inclusive: 0 to 1279 spans the 1280 columns of the left monitor.
Strut bottomPanel(double height, double startX, double endX) {
    Strut s;
    s.bottom = height;
    s.bottomStartX = startX;
    s.bottomEndX = endX;
    return s;
}

TEST(X11WorkArea, AStrutLiftsOnlyTheMonitorsItReaches) {
    struct Case {
        const char* what;
        std::vector<Strut> struts;
        Rect leftVisible, rightVisible;
    } cases[] = {
        {"a bottom panel on the left monitor", {bottomPanel(30, 0, 1279)}, rect(0, 0, 1280, 770), right},
        {"a bottom panel on the right monitor", {bottomPanel(40, 1280, 2559)}, left, rect(1280, 0, 1280, 760)},
        {"a bottom panel across both", {bottomPanel(25, 0, 2559)}, rect(0, 0, 1280, 775), rect(1280, 0, 1280, 775)},
        {"a left panel", {[] { Strut s; s.left = 48; s.leftStartY = 0; s.leftEndY = 799; return s; }()},
         rect(48, 0, 1232, 800), right},
        {"a right panel", {[] { Strut s; s.right = 60; s.rightStartY = 0; s.rightEndY = 799; return s; }()}, left,
         rect(1280, 0, 1220, 800)},
        {"a top panel over the right half only",
         {[] { Strut s; s.top = 24; s.topStartX = 1280; s.topEndX = 2559; return s; }()}, left,
         rect(1280, 24, 1280, 776)},
    };
    // Both monitors are checked in each case, so the untouched one is covered as well. Struts
    // count from the edge of the root: the right panel of 60 starts at 2560 - 60 = 2500, which
    // leaves 2500 - 1280 = 1220 of the right monitor.
    for (const Case& c : cases) {
        EXPECT_EQ(X11WorkArea::visibleFrame(left, c.struts, root, std::nullopt), c.leftVisible) << c.what;
        EXPECT_EQ(X11WorkArea::visibleFrame(right, c.struts, root, std::nullopt), c.rightVisible) << c.what;
    }
}

TEST(X11WorkArea, WithoutStrutsTheWorkAreaDecidesWhereItCoversTheMonitor) {
    const Rect workArea = rect(0, 0, 1280, 770);
    EXPECT_EQ(X11WorkArea::visibleFrame(left, {}, root, workArea), rect(0, 0, 1280, 770));
    // The work area does not overlap the right monitor at all, which therefore stays whole instead
    // of shrinking to nothing.
    EXPECT_EQ(X11WorkArea::visibleFrame(right, {}, root, workArea), right);
    EXPECT_EQ(X11WorkArea::visibleFrame(left, {}, root, std::nullopt), left);
}

TEST(X11WorkArea, ReadsPartialStrutsAndPlainOnesAsReachingTheWholeEdge) {
    // Twelve values: the four widths as left, right, top, bottom, then a start and an end for
    // each, the bottom's being the last two.
    const auto partial = X11WorkArea::strut({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 100, 900}, {}, root);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->bottom, 30);
    EXPECT_EQ(partial->bottomStartX, 100);
    EXPECT_EQ(partial->bottomEndX, 900);
    const auto plain = X11WorkArea::strut({}, {0, 0, 20, 0}, root);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->top, 20);
    EXPECT_EQ(plain->topStartX, 0);
    // A plain strut has no range, so it gets the whole edge: 0 to 2560 - 1.
    EXPECT_EQ(plain->topEndX, 2559);
    // Neither list has its full number of values, so there is no strut.
    EXPECT_FALSE(X11WorkArea::strut({1, 2, 3}, {1, 2}, root));
}

}  // namespace
}  // namespace qv::test
