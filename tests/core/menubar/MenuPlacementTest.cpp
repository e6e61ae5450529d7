/*
 * Checks where the tray menu opens for a given click point, screen and area left free by panels.
 * The panel's edge is worked out first, then the menu is set against that edge and pushed back
 * along it until it fits the screen. Coordinates have y pointing down.
 */
#include "core/menubar/MenuPlacement.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using MenuPlacement::Edge;

const Rect screen{{0, 0}, {1280, 800}};
const Size menu{220, 400};

bool covers(Point origin, Size size, Point at) {
    // Half-open on both axes: a point exactly on the menu's right or bottom edge is not covered.
    return at.x >= origin.x && at.x < origin.x + size.width && at.y >= origin.y && at.y < origin.y + size.height;
}

TEST(MenuPlacementTest, TheMenuOpensBesideThePanelAndNeverOverThePoint) {
    const struct {
        const char* what;
        Point at;
        Rect available;
        Edge edge;
        Point origin;
    } cases[] = {
        {"bottom panel, icon at the right", {1250, 785}, {{0, 0}, {1280, 770}}, Edge::bottom, {1060, 370}},
        {"bottom panel, icon in the middle", {600, 785}, {{0, 0}, {1280, 770}}, Edge::bottom, {600, 370}},
        {"top panel (waybar, GNOME)", {1250, 15}, {{0, 30}, {1280, 770}}, Edge::top, {1060, 30}},
        {"left panel", {16, 700}, {{40, 0}, {1240, 800}}, Edge::left, {40, 400}},
        {"right panel", {1265, 100}, {{0, 0}, {1240, 800}}, Edge::right, {1020, 100}},
        // Where the panel reserves nothing, the menu clears an icon centred on the point.
        {"a panel that reserves nothing, near the bottom", {1250, 790}, screen, Edge::bottom, {1060, 380}},
        {"a panel that reserves nothing, near the top", {40, 8}, screen, Edge::top, {40, 16}},
        {"waybar on sway: a 30 px bar no client sees", {1254, 15}, screen, Edge::top, {1060, 30}},
    };
    for (const auto& c : cases) {
        // With no reserved area the nearest edge counts: (1250, 790) is 10 from the bottom and 30
        // from the right. The menu then keeps twice that distance, 20, from the edge, giving y =
        // 800 - 20 - 400 = 380.
        EXPECT_EQ(MenuPlacement::panelEdge(c.at, screen, c.available), c.edge) << c.what;
        const Point origin = MenuPlacement::besidePanel(c.at, menu, screen, c.available);
        EXPECT_EQ(origin, c.origin) << c.what;
        EXPECT_FALSE(covers(origin, menu, c.at)) << c.what;
        EXPECT_GE(origin.x, 0) << c.what;
        EXPECT_LE(origin.x + menu.width, 1280) << c.what;
    }
}

TEST(MenuPlacementTest, ASecondMonitorIsMeasuredFromItsOwnCorner) {
    const Rect right{{1280, 0}, {1920, 1080}};
    const Point origin = MenuPlacement::besidePanel({3190, 1065}, menu, right, {{1280, 0}, {1920, 1050}});
    // x is held to 1280 + 1920 - 220 = 2980 and y is 1050 - 400 = 650.
    EXPECT_EQ(origin, (Point{2980, 650}));
}

}  // namespace
}  // namespace qv::test
