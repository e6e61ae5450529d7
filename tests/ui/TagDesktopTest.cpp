// Window tags on a real X desktop (the virtual desktop, under whichever window manager
// it runs): the real window list, monitors, accessibility and tag windows, with an
// application window of a separate X client standing in for Claude Desktop's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "core/tags/WindowOverlayManager.h"
#include "core/tags/WindowOverlayPosition.h"
#include "tests/ui/TagDesktopFixture.h"
#include "ui/common/QtAppearance.h"

namespace qv::test {
namespace {

TEST_F(TagDesktopTest, ARunningWindowGetsAShapedUnfocusableChipAtItsTopRightCorner) {
    const xcb_window_t window = openWindow(claudePid, 200, 150, 640, 400);
    client.activate(window);
    auto overlay = attach("work");
    ASSERT_TRUE(overlay);
    expectShown(*overlay, true, "after attach");
    const Box frame = areaOf(window);
    expectTagAt(*overlay, topRightChip(frame, "work"), "after attach");

    const xcb_window_t tag = tagWindow(*overlay);
    // Never in a task bar or pager, kept with its window, never given the input focus.
    const auto state = client.property(tag, "_NET_WM_STATE");
    const auto names = [&](const std::vector<std::uint32_t>& atoms) {
        std::vector<std::string> result;
        for (const auto a : atoms) {
            xcb_get_atom_name_reply_t* reply =
                xcb_get_atom_name_reply(x11.connection(), xcb_get_atom_name(x11.connection(), a), nullptr);
            if (reply)
                result.emplace_back(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
            std::free(reply);
        }
        return result;
    };
    const auto stateNames = names(state);
    EXPECT_NE(std::find(stateNames.begin(), stateNames.end(), "_NET_WM_STATE_SKIP_TASKBAR"), stateNames.end());
    EXPECT_NE(std::find(stateNames.begin(), stateNames.end(), "_NET_WM_STATE_SKIP_PAGER"), stateNames.end());
    EXPECT_EQ(std::find(stateNames.begin(), stateNames.end(), "_NET_WM_STATE_ABOVE"), stateNames.end());
    EXPECT_EQ(client.property(tag, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{window});
    const auto hints = client.property(tag, "WM_HINTS");
    ASSERT_GE(hints.size(), 2u);
    EXPECT_TRUE(hints[0] & 1) << "the input hint is set";
    EXPECT_EQ(hints[1], 0u) << "the tag asks never to take the input focus";
    EXPECT_EQ(names(client.property(tag, "_NET_WM_WINDOW_TYPE")).front(), "_NET_WM_WINDOW_TYPE_UTILITY");

    // Shaped to a pill: the corners of its rectangle are cut away, its middle is not.
    xcb_connection_t* c = x11.connection();
    xcb_shape_get_rectangles_reply_t* shape =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, tag, XCB_SHAPE_SK_BOUNDING), nullptr);
    ASSERT_NE(shape, nullptr);
    const int count = xcb_shape_get_rectangles_rectangles_length(shape);
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(shape);
    auto inside = [&](int x, int y) {
        for (int i = 0; i < count; ++i)
            if (x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y &&
                y < rects[i].y + rects[i].height)
                return true;
        return false;
    };
    const Box tagBox = topRightChip(frame, "work");
    EXPECT_FALSE(inside(0, 0));
    EXPECT_FALSE(inside(tagBox.width - 1, tagBox.height - 1));
    EXPECT_TRUE(inside(tagBox.width / 2, tagBox.height / 2));
    EXPECT_TRUE(inside(0, tagBox.height / 2));
    std::free(shape);

    screenshot("chip");
}

TEST_F(TagDesktopTest, TheTagFollowsAMoveAndAResize) {
    auto [window, overlay] = taggedWindow();
    ASSERT_TRUE(overlay);

    client.move(window, 300, 220);
    waitFor([&] { return areaOf(window).x != 0 && client.topLevelGeometry(window)->y > 200; });
    expectTagAt(*overlay, topRightChip(areaOf(window), "work"), "after a move");

    client.resize(window, 500, 300);
    waitFor([&] { return client.topLevelGeometry(window)->width < 600; });
    expectTagAt(*overlay, topRightChip(areaOf(window), "work"), "after a resize");
    expectShown(*overlay, true, "after a resize");
}

TEST_F(TagDesktopTest, MinimizingHidesTheTagAndRestoringShowsItAgain) {
    auto [window, overlay] = taggedWindow();
    ASSERT_TRUE(overlay);
    const Box before = areaOf(window);

    client.iconify(window);
    expectShown(*overlay, false, "minimized");
    client.activate(window);
    expectShown(*overlay, true, "restored");
    expectTagAt(*overlay, topRightChip(before, "work"), "restored");
}

TEST_F(TagDesktopTest, ATagHidesOnAnotherDesktopAndShowsOnItsOwn) {
    auto [window, overlay] = taggedWindow();
    ASSERT_TRUE(overlay);
    ASSERT_GE(client.property(x11.root(), "_NET_NUMBER_OF_DESKTOPS").at(0), 2u);

    auto switchTo = [&](std::uint32_t desktop) {
        x11.sendToWindowManager(x11.root(), x11.ewmh()._NET_CURRENT_DESKTOP, {desktop, XCB_CURRENT_TIME, 0, 0, 0});
        x11.flush();
        EXPECT_TRUE(waitFor([&] { return client.property(x11.root(), "_NET_CURRENT_DESKTOP").at(0) == desktop; }))
            << "desktop " << desktop << " did not become current";
        // The activation that comes with a desktop switch refreshes every tag.
        waitFor([&] { return client.isViewable(window) == (desktop == 0); });
        overlay->refreshVisibility();
    };
    switchTo(1);
    expectShown(*overlay, false, "on another desktop");
    switchTo(0);
    expectShown(*overlay, true, "back on its desktop");
}

TEST_F(TagDesktopTest, AWindowCoveringTheTagsCornerHidesItUntilItMovesAway) {
    auto [window, overlay] = taggedWindow();
    ASSERT_TRUE(overlay);
    const Box tag = topRightChip(areaOf(window), "work");

    // Another application's window over the tag's right end only.
    const xcb_window_t cover = openWindow(otherPid, tag.x + tag.width - 10, tag.y - 120, 200, 130);
    client.activate(cover);
    waitFor([&] {
        const auto stacking = client.stackingList();
        return !stacking.empty() && stacking.back() == cover;
    });
    overlay->refreshVisibility();
    expectShown(*overlay, false, "covered");

    client.move(cover, 900, 500);
    waitFor([&] { return areaOf(cover).x >= 880; });
    client.activate(window);
    overlay->refreshVisibility();
    expectShown(*overlay, true, "uncovered and activated");
}

TEST_F(TagDesktopTest, ADragToTheMiddleOfTheLeftEdgeTurnsTheChipVerticalAndIsKept) {
    const xcb_window_t window = openWindow(claudePid, 200, 150, 640, 400);
    client.activate(window);
    ASSERT_TRUE(waitFor([&] { return client.activeWindow() == window; })) << "the window did not become active";
    auto overlay = attach("work");
    ASSERT_TRUE(overlay);
    expectShown(*overlay, true, "after attach");
    const Box frame = areaOf(window);
    const Box tag = topRightChip(frame, "work");

    ASSERT_TRUE(waitUntilAboveItsWindow(*overlay, window)) << "the tag is not above its window";

    // A person's drag: press on the chip, move in steps, rest, release.
    const int fromX = tag.x + tag.width / 2, fromY = tag.y + tag.height / 2;
    const int toX = frame.x + 30, toY = frame.y + frame.height / 2;
    xdotool({"mousemove", QString::number(fromX), QString::number(fromY), "mousedown", "1"});
    for (int step = 1; step <= 8; ++step)
        xdotool({"mousemove", QString::number(fromX + (toX - fromX) * step / 8),
                 QString::number(fromY + (toY - fromY) * step / 8)});
    xdotool({"mouseup", "1"});

    // A machine under load may hand the agent the drag's motions further apart than the rest
    // that ends a drag, and so settle it more than once on the way: the last settle counts.
    ASSERT_TRUE(waitFor(
        [&] {
            return defaults.values.count("WindowOverlayVertical.work") > 0 &&
                   WindowOverlayPlacement::load(defaults, "work").isVertical;
        },
        3000))
        << "the drag was never saved as a vertical chip; saved: "
        << (defaults.values.count("WindowOverlayVertical.work") ? "yes" : "no") << ", tag at "
        << describe(client.topLevelGeometry(tagWindow(*overlay))) << ", pointer dragged from (" << fromX << ", "
        << fromY << ") to (" << toX << ", " << toY << ")";
    const auto placement = WindowOverlayPlacement::load(defaults, "work");
    EXPECT_TRUE(placement.isVertical);
    EXPECT_TRUE(WindowOverlayCorners::isLeft(placement.corner));
    const int length = static_cast<int>(TagView::chipLength(text, "work"));
    std::optional<Box> seen;
    EXPECT_TRUE(waitFor([&] {
        seen = client.topLevelGeometry(tagWindow(*overlay));
        return seen && seen->width == 13 && seen->height == length && seen->x - frame.x < 40;
    })) << "waited for a vertical chip at the left edge, saw " << describe(seen);
    EXPECT_EQ(client.activeWindow(), window) << "the tag took the focus from its window";
    screenshot("vertical");

    // A new overlay of the profile, as after a restart of the agent, puts it there again.
    const Box dropped = *seen;
    overlay.reset();
    auto again = attach("work");
    ASSERT_TRUE(again);
    expectTagAt(*again, dropped, "after a restart");
}

TEST_F(TagDesktopTest, AStyleChangeRebuildsEveryTagAsADotAndDefaultGetsNone) {
    const xcb_window_t work = openWindow(claudePid, 200, 150, 640, 400);
    const xcb_window_t other = openWindow(otherPid, 300, 420, 400, 300);
    client.activate(work);
    QtAppearance appearance;
    std::vector<ProfileInfo> infos{{{"work", "/c/work", "/a/work"}, true, claudePid},
                                   {{"default", "/c", "/a"}, true, otherPid}};
    auto manager = WindowOverlayManager::create(
        WindowOverlayManagerPorts{ports, appearance, [] {}, [&] { return infos; }});
    manager->updateWindowOverlays(infos);
    ASSERT_TRUE(waitFor([&] { return manager->windowOverlays().count("work") == 1; }, 5000));
    EXPECT_EQ(manager->windowOverlays().size(), 1u) << "default has no tag";
    WindowOverlay& chip = *manager->windowOverlays().at("work");
    expectShown(chip, true, "chip");
    expectTagAt(chip, topRightChip(areaOf(work), "work"), "chip");
    (void)other;

    WindowOverlayPosition(defaults).setStyle(WindowOverlayStyle::dot);
    manager->removeAllWindowOverlays();
    manager->updateWindowOverlays(infos);
    ASSERT_TRUE(waitFor([&] { return manager->windowOverlays().count("work") == 1; }, 5000));
    WindowOverlay& dot = *manager->windowOverlays().at("work");
    const Box frame = areaOf(work);
    expectShown(dot, true, "dot");
    expectTagAt(dot, Box{frame.x + frame.width - 8 - 11, frame.y + 6, 11, 11}, "dot");
    screenshot("dot");
}

// A panel along the bottom edge, as a desktop's task bar is: a dock window that
// reserves its height with a strut.
xcb_window_t openBottomPanel(XcbConnection& x11, int height) {
    xcb_connection_t* c = x11.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t panel = xcb_generate_id(c);
    const int width = screen->width_in_pixels;
    const int top = screen->height_in_pixels - height;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, x11.root(), 0, static_cast<std::int16_t>(top),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t dock = x11.ewmh()._NET_WM_WINDOW_TYPE_DOCK;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, x11.ewmh()._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, 1, &dock);
    const std::uint32_t strut[12] = {0, 0, 0, static_cast<std::uint32_t>(height), 0, 0, 0, 0, 0, 0, 0,
                                     static_cast<std::uint32_t>(width - 1)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, x11.ewmh()._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32,
                        12, strut);
    xcb_map_window(c, panel);
    x11.flush();
    return panel;
}

TEST_F(TagDesktopTest, ATagAtABottomCornerIsLiftedOffABottomPanel) {
    // Read before the panel comes, so that the screens must learn of it.
    ASSERT_EQ(screens.screens().at(0).visibleFrame.origin.y == 120, false);
    const xcb_window_t panel = openBottomPanel(x11, 120);
    const Rect primary = screens.primaryRootFrame();
    const int panelTop = static_cast<int>(primary.size.height) - 120;
    ASSERT_TRUE(waitFor([&] { return screens.screens().at(0).visibleFrame.origin.y == 120; }))
        << "the panel's strut was not seen; visible frame starts at "
        << screens.screens().at(0).visibleFrame.origin.y;
    defaults.values["WindowOverlayCorner.low"] = std::string("bottomLeft");
    // The window's lower part lies behind the panel.
    const xcb_window_t window = openWindow(claudePid, 100, panelTop - 300, 500, 360);
    const Box frame = areaOf(window);
    const bool behind = frame.y + frame.height > panelTop;
    auto overlay = attach("low");
    const int length = static_cast<int>(TagView::chipLength(text, "low"));
    if (overlay && behind) expectTagAt(*overlay, Box{frame.x + 8, panelTop - 13, length, 13}, "lifted");
    xcb_destroy_window(x11.connection(), panel);
    x11.flush();
    ASSERT_TRUE(behind) << "the window manager kept the window off the panel: " << describe(frame);
    ASSERT_TRUE(overlay);
}

// Run on a desktop 2560 wide, split into two monitors here.
TEST_F(TagDesktopTest, TwoMonitorsKeepATagOnItsWindowsMonitor) {
    ASSERT_EQ(QProcess::execute("xrandr", {"--setmonitor", "left", "1280/0x800/0+0+0", "screen"}), 0);
    ASSERT_EQ(QProcess::execute("xrandr", {"--setmonitor", "right", "1280/0x800/0+1280+0", "none"}), 0);
    ASSERT_TRUE(waitFor([&] { return screens.screens().size() == 2; })) << "the two monitors did not appear";
    const auto all = screens.screens();
    EXPECT_EQ(all[1].frame, (Rect{{1280, 0}, {1280, 800}}));

    // Mostly on the right monitor, its left edge on the left one; the tag at its top-left.
    defaults.values["WindowOverlayCorner.two"] = std::string("topLeft");
    const xcb_window_t window = openWindow(claudePid, 1200, 150, 600, 400);
    const Box frame = areaOf(window);
    ASSERT_LT(frame.x, 1280);
    auto overlay = attach("two");
    ASSERT_TRUE(overlay);
    const int length = static_cast<int>(TagView::chipLength(text, "two"));
    expectTagAt(*overlay, Box{1280, frame.y + 6, length, 13}, "on the right monitor");
}

// Run on a desktop 1280 x 1600, split here into two monitors one above the other,
// the primary one below: positions are measured from the primary monitor's corner,
// not from the root window's.
TEST_F(TagDesktopTest, StackedMonitorsWithThePrimaryBelowKeepEachTagOnItsWindowsMonitor) {
    ASSERT_EQ(QProcess::execute("xrandr", {"--setmonitor", "top", "1280/0x800/0+0+0", "screen"}), 0);
    ASSERT_EQ(QProcess::execute("xrandr", {"--setmonitor", "*bottom", "1280/0x800/0+0+800", "none"}), 0);
    ASSERT_TRUE(waitFor([&] { return screens.screens().size() == 2; })) << "the two monitors did not appear";
    EXPECT_EQ(screens.primaryRootFrame(), (Rect{{0, 800}, {1280, 800}}));
    EXPECT_EQ(screens.screens()[1].frame, (Rect{{0, 800}, {1280, 800}})) << "the top monitor lies above the primary";

    // Wholly on the top monitor: the tag sits at its corner as anywhere.
    const xcb_window_t high = openWindow(claudePid, 200, 100, 600, 400);
    auto overlay = attach("high");
    ASSERT_TRUE(overlay);
    expectShown(*overlay, true, "on the top monitor");
    expectTagAt(*overlay, topRightChip(areaOf(high), "high"), "on the top monitor");

    // Mostly on the primary monitor, its top edge on the top one: the tag comes down
    // onto the primary monitor.
    const xcb_window_t low = openWindow(otherPid, 300, 760, 600, 400);
    const Box frame = areaOf(low);
    ASSERT_LT(frame.y, 800);
    auto lowTag = attach("low", otherPid);
    ASSERT_TRUE(lowTag);
    const int length = static_cast<int>(TagView::chipLength(text, "low"));
    expectTagAt(*lowTag, Box{frame.x + frame.width - 8 - length, 800, length, 13}, "on the primary monitor");
}

}  // namespace
}  // namespace qv::test
