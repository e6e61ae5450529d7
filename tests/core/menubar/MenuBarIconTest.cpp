/*
 * Pins the menu bar icon's drawing as numbers, without rendering it. The design sits on a 100-unit
 * square with y pointing down while image points have y pointing up, so a design point (x, y)
 * lands at (x * s, size - y * s) with s = size / 100. The tests fix the default size against
 * worked points and the ray ends against their angles, then hold other sizes to the 18-point
 * result.
 */
#include "core/menubar/MenuBarIcon.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace qv::test {
namespace {

void expectPoint(Point actual, Point expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(MenuBarIcon, DefaultSizeMapsTheDesignAtScalePointEighteen) {
    const auto g = MenuBarIcon::geometry();
    EXPECT_EQ(g.size, 18);
    // The rays share the design centre (50, 28): 50 * 0.18 = 9 and 18 - 28 * 0.18 = 12.96.
    for (const auto& ray : g.rays) expectPoint(ray.start, {9, 12.96});
    EXPECT_NEAR(g.lineWidth, 1.296, 1e-12);
    EXPECT_TRUE(g.roundCaps);
    // Base: the left corner, the notch and the bottom edge (design y = 94).
    expectPoint(g.base[0], {2.7, 18 - 72 * 0.18});
    expectPoint(g.base[3], {9, 18 - 78 * 0.18});
    expectPoint(g.base[7], {85 * 0.18, 1.08});
    expectPoint(g.base[8], {15 * 0.18, 1.08});
}

TEST(MenuBarIcon, RayEndsFollowTheirAnglesAndLengths) {
    const double factors[] = {1.0, 0.88, 0.97, 0.86, 1.0, 0.90};
    for (int i = 0; i < 6; ++i) {
        // Angles run in the y-down design, so a negative sine points up: index 4 is at 248 degrees
        // and ends at y = 28 - 20.40 = 7.60.
        const double angle = (8 + 60 * i) * std::numbers::pi / 180;
        const double length = 22 * factors[i];
        expectPoint(MenuBarIcon::designRayEnds[i],
                    {50 + length * std::cos(angle), 28 + length * std::sin(angle)}, 1e-9);
    }
}

TEST(MenuBarIcon, RoundCapsStayInsideTheSquare) {
    const auto g = MenuBarIcon::geometry();
    // A round cap reaches half a line width beyond the ray's end, so the end point alone would not
    // prove the fit.
    const double half = g.lineWidth / 2;
    for (const auto& ray : g.rays) {
        EXPECT_GE(ray.end.x - half, 0);
        EXPECT_LE(ray.end.x + half, g.size);
        EXPECT_GE(ray.end.y - half, 0);
        EXPECT_LE(ray.end.y + half, g.size);
    }
    // Ray 5 comes nearest the top: its cap ends about 4.0 design units below the edge.
    const double gapToTop = (g.size - (g.rays[4].end.y + half)) / 0.18;
    // The end at 7.602 less half of the 7.2-unit line leaves 4.002, just over the floor.
    EXPECT_GE(gapToTop, 4.0);
    EXPECT_NEAR(gapToTop, 4.0, 0.01);
}

TEST(MenuBarIcon, AnySizeScalesTheSameDrawing) {
    const auto small = MenuBarIcon::geometry(18);
    for (const double size : {9.0, 22.0, 36.0, 100.0}) {
        SCOPED_TRACE(size);
        const double k = size / 18;
        const auto g = MenuBarIcon::geometry(size);
        EXPECT_EQ(g.size, size);
        EXPECT_NEAR(g.lineWidth, small.lineWidth * k, 1e-12);
        for (std::size_t i = 0; i < g.rays.size(); ++i) {
            expectPoint(g.rays[i].start, {small.rays[i].start.x * k, small.rays[i].start.y * k});
            expectPoint(g.rays[i].end, {small.rays[i].end.x * k, small.rays[i].end.y * k});
        }
        for (std::size_t i = 0; i < g.base.size(); ++i)
            expectPoint(g.base[i], {small.base[i].x * k, small.base[i].y * k});
    }
    // At 100 points image coordinates are the design's with y turned upwards.
    expectPoint(MenuBarIcon::geometry(100).rays[4].end, {41.75865494484993, 100 - 7.601955199530678});
}

TEST(MenuBarIcon, ImageIsASquareTemplate) {
    EXPECT_EQ(MenuBarIcon::image(), (ImageDescription{ImageDescription::Kind::menuBarIcon, 18, {}, true}));
    EXPECT_EQ(MenuBarIcon::image(24).pointSize, 24);
    EXPECT_TRUE(MenuBarIcon::image(24).isTemplate);
}

}  // namespace
}  // namespace qv::test
