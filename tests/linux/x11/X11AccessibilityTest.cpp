/*
 * Runs X11Accessibility against a live X server and window manager. The fixture's client creates
 * and changes windows the way an application does, while the object under test lists, reads,
 * alters and observes them over a connection of its own. Because the manager acts in its own time,
 * tests wait with runUntil for an effect to show, and call settleDesktop where late or repeated
 * events must have arrived before a check. Expected positions are worked out from
 * _NET_FRAME_EXTENTS, so a window has to be framed before its geometry is compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/QtEventLoop.h"
#include "tests/support/X11Barrier.h"
#include "tests/support/X11TestClient.h"
#include "linux/x11/X11Accessibility.h"
#include "linux/x11/XcbConnection.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Windows are marked with made-up pids far above any real one, a fresh one per test,
// so that no test sees another's windows.
Pid freshPid() {
    // The first pid handed out is 2,000,000,001. That still fits a signed 32-bit integer, so the
    // casts to uint32_t for the window property keep the value unchanged.
    static Pid next = 2'000'000'000;
    return ++next;
}

class X11AccessibilityTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs without both
    // connections.
    void SetUp() override {
        ASSERT_TRUE(connection.isConnected()) << "no X server (run under the virtual desktop)";
        ASSERT_TRUE(client.isConnected());
    }

    // Returns only once the manager lists the window and has published its frame extents. Without
    // the second condition a test could read empty extents, or record the events of the framing
    // itself. ASSERT needs a void function, so a timeout is recorded with EXPECT and the window is
    // returned all the same.
    xcb_window_t managedWindow(ClientWindowOptions options) {
        const xcb_window_t window = client.createWindow(options);
        EXPECT_TRUE(runUntil([&] { return client.isManaged(window) && !client.property(window, "_NET_FRAME_EXTENTS").empty(); }));
        return window;
    }

    // Events of the given kinds that an observer has seen.
    static std::vector<WindowEvent> only(const std::vector<WindowEvent>& events, std::vector<WindowEvent> kinds) {
        std::vector<WindowEvent> result;
        // Order and repeats are kept, so the size of the result counts the reports and a doubled
        // event still shows.
        for (const WindowEvent event : events)
            if (std::find(kinds.begin(), kinds.end(), event) != kinds.end()) result.push_back(event);
        return result;
    }

    QCoreApplication& app = coreApplication();  // before anything that needs it
    XcbConnection connection;
    // Members are built in the order they are declared, so the connection has to stand above the
    // object that is constructed from it.
    X11Accessibility accessibility{connection};
    TestClient client;
    // GoogleTest builds a new fixture object for each test, which is what makes this pid fresh
    // every time.
    const Pid pid = freshPid();
};

// The dialog is mapped between the two main windows but expected after both, so neither plain
// mapping order nor its reverse would pass.
TEST_F(X11AccessibilityTest, ListsThePidsWindowsMainWindowsFirstInMappingOrder) {
    const xcb_window_t first = managedWindow({.pid = static_cast<std::uint32_t>(pid), .x = 50, .y = 50});
    const xcb_window_t dialog = managedWindow(
        {.pid = static_cast<std::uint32_t>(pid), .x = 80, .y = 80, .dialog = true, .transientFor = first});
    const xcb_window_t second = managedWindow({.pid = static_cast<std::uint32_t>(pid), .x = 110, .y = 110});
    // Windows of another pid and without a pid are left out.
    managedWindow({.pid = static_cast<std::uint32_t>(freshPid())});
    managedWindow({.pid = 0});

    const auto windows = accessibility.windows(pid);
    ASSERT_TRUE(windows);
    EXPECT_EQ(*windows, (std::vector<WindowRef>{first, second, dialog}));
    // A pid without windows gives a list that is present but empty. An absent optional would
    // compare unequal here.
    EXPECT_EQ(accessibility.windows(freshPid()), std::vector<WindowRef>{});
}

TEST_F(X11AccessibilityTest, AShownWindowTheManagerHasStackedButNotYetListedComesLast) {
    const xcb_window_t first = managedWindow({.pid = static_cast<std::uint32_t>(pid), .x = 50, .y = 50});
    const xcb_window_t second = managedWindow({.pid = static_cast<std::uint32_t>(pid), .x = 110, .y = 110});
    // A window of the pid that is not shown: only a withdrawn window lingers so.
    xcb_connection_t* c = connection.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t hidden = xcb_generate_id(c);
    // The window is created but never mapped, so it stays hidden although it carries the pid and
    // is put in the stacking list below.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, hidden, connection.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::uint32_t pidValue = static_cast<std::uint32_t>(pid);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, hidden, connection.ewmh()._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1,
                        &pidValue);

    // The manager sets its two lists one after the other; caught between the two, the list in
    // mapping order lacks the window it has just shown.
    const auto setRootList = [&](xcb_atom_t list, const std::vector<xcb_window_t>& windows) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, connection.root(), list, XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(windows.size()), windows.data());
    };
    setRootList(connection.ewmh()._NET_CLIENT_LIST, {first});
    // This list runs from bottom to top. Taken as it stands it would give second before first, so
    // the expected {first, second} shows that the mapping list leads, that second is added from
    // the stacking list, and that hidden is dropped for not being shown.
    setRootList(connection.ewmh()._NET_CLIENT_LIST_STACKING, {hidden, second, first});
    // xcb queues requests on the client side; the flush sends the staged lists to the server.
    connection.flush();

    EXPECT_EQ(accessibility.windows(pid), (std::vector<WindowRef>{first, second}));
    xcb_destroy_window(c, hidden);
    connection.flush();
}

TEST_F(X11AccessibilityTest, AWindowIsItsOwnAreaInsideTheManagersDecoration) {
    const xcb_window_t window = managedWindow({.pid = static_cast<std::uint32_t>(pid), .x = 140, .y = 90, .width = 320, .height = 210});
    // The four values are the left, right, top and bottom border widths, in that order; index 0
    // shifts x and index 2 shifts y.
    const auto extents = client.property(window, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    ASSERT_GT(extents[2], 0u) << "the window manager draws a title bar";
    // The frame is the outermost window around the client's own, so its geometry gives a second
    // source for the same answer, independent of the position that was asked for.
    const auto frame = client.topLevelGeometry(window);
    ASSERT_TRUE(frame);

    const auto position = accessibility.position(window);
    const auto size = accessibility.size(window);
    ASSERT_TRUE(position && size);
    // North-west gravity: the frame's corner is where the window asked to be, and the
    // window's own area starts inside the left border and under the title bar.
    EXPECT_EQ(*position, (Point{140.0 + extents[0], 90.0 + extents[2]}));
    // The decoration is added outside the requested 320 x 210. With borders of 1 left and right,
    // for example, the frame would be 322 wide and the size read would still be 320.
    EXPECT_EQ(*size, (Size{320, 210}));
    EXPECT_EQ(*position, (Point{double(frame->x + extents[0]), double(frame->y + extents[2])}));
    EXPECT_EQ(*size, (Size{double(frame->width - extents[0] - extents[1]), double(frame->height - extents[2] - extents[3])}));
}

TEST_F(X11AccessibilityTest, ObserverSeesMovesAndResizesOnceEach) {
    const xcb_window_t window = managedWindow({.pid = static_cast<std::uint32_t>(pid), .x = 100, .y = 100});
    std::vector<WindowEvent> events;
    accessibility.addWindowObserver(pid, window, [&](WindowEvent event) { events.push_back(event); });

    client.move(window, 300, 260);
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    // The wait above ends at the first event. Settling gives a duplicate time to arrive, so the
    // comparison with a single-element list means exactly one report.
    ASSERT_TRUE(settleDesktop(connection));
    EXPECT_EQ(events, std::vector<WindowEvent>{WindowEvent::moved});
    const auto extents = client.property(window, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_EQ(accessibility.position(window), (Point{300.0 + extents[0], 260.0 + extents[2]}));

    // Without this the wait after the resize would end at once on the old move event.
    events.clear();
    client.resize(window, 420, 330);
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    ASSERT_TRUE(settleDesktop(connection));
    EXPECT_EQ(events, std::vector<WindowEvent>{WindowEvent::resized});
    EXPECT_EQ(accessibility.size(window), (Size{420, 330}));
}

// The place an observer reads when told of a move is already the new one, move after move, and
// a move that also resizes is read in full: each checked against the frame the server holds.
TEST_F(X11AccessibilityTest, WhatAnObserverReadsOfAMoveIsWhereTheWindowNowIs) {
    const xcb_window_t window = managedWindow({.pid = static_cast<std::uint32_t>(pid), .x = 100, .y = 100});
    const auto extents = client.property(window, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    std::vector<std::pair<WindowEvent, Rect>> seen;
    // Position and size are read inside the callback, at the moment of the report. Reading them
    // after the wait would hide an observer that is told of a move while the old place is still
    // being returned.
    accessibility.addWindowObserver(pid, window, [&](WindowEvent event) {
        seen.emplace_back(event, Rect{*accessibility.position(window), *accessibility.size(window)});
    });
    struct Step {
        int x, y, width, height;
    };
    // The steps cover a long move, a move of a single pixel, a move and resize in one request, and
    // a move that keeps the new size. The first two sizes equal the window's default of 300 x 200,
    // so nothing but the position changes there.
    for (const Step step : {Step{300, 260, 300, 200}, Step{20, 40, 300, 200}, Step{21, 40, 300, 200},
                            Step{200, 150, 360, 240}, Step{210, 150, 360, 240}}) {
        seen.clear();
        const std::uint32_t values[] = {std::uint32_t(step.x), std::uint32_t(step.y), std::uint32_t(step.width),
                                        std::uint32_t(step.height)};
        // One request carries all four values, so the manager sees the move and the resize
        // together. The values must follow the order of the mask bits: x, y, width, height.
        xcb_configure_window(connection.connection(), window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(connection.connection());
        ASSERT_TRUE(runUntil([&] { return !seen.empty(); })) << step.x << "," << step.y;
        ASSERT_TRUE(settleDesktop(connection));
        const auto frame = client.topLevelGeometry(window);
        ASSERT_TRUE(frame);
        const Rect truth{{double(frame->x + extents[0]), double(frame->y + extents[2])},
                         {double(step.width), double(step.height)}};
        // Checks the reference itself: the frame must have landed where the step asked, or the
        // comparisons below would prove nothing about the request.
        EXPECT_EQ(truth.origin, (Point{double(step.x + extents[0]), double(step.y + extents[2])}));
        // Every report, the first included, carries where the window is.
        for (const auto& [event, area] : seen) EXPECT_EQ(area, truth) << step.x << "," << step.y;
        // The step that also resizes must report the move first, too.
        EXPECT_EQ(seen.front().first, WindowEvent::moved) << step.x << "," << step.y;
    }
}

TEST_F(X11AccessibilityTest, AnObserverAddedBeforeTheWindowIsFramedFollowsTheFrame) {
    // Calls the client directly instead of managedWindow, which would wait for the frame and so
    // defeat the purpose of the test.
    const xcb_window_t window = client.createWindow({.pid = static_cast<std::uint32_t>(pid), .x = 60, .y = 60});
    std::vector<WindowEvent> events;
    accessibility.addWindowObserver(pid, window, [&](WindowEvent event) { events.push_back(event); });
    ASSERT_TRUE(runUntil([&] { return client.isManaged(window) && !client.property(window, "_NET_FRAME_EXTENTS").empty(); }));
    ASSERT_TRUE(settleDesktop(connection));
    // Framing may itself produce events; they are dropped so that only the move below is counted.
    events.clear();

    client.move(window, 330, 280);
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    EXPECT_EQ(only(events, {WindowEvent::moved}).size(), 1u);
    const auto extents = client.property(window, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_EQ(accessibility.position(window), (Point{330.0 + extents[0], 280.0 + extents[2]}));
    // Comparing with the real frame shows that the observer's window is followed through its new
    // parent, not through where it stood before framing.
    const auto frame = client.topLevelGeometry(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(accessibility.position(window), (Point{double(frame->x + extents[0]), double(frame->y + extents[2])}));
}

TEST_F(X11AccessibilityTest, MinimizingAndRestoringAreReadAndReported) {
    const xcb_window_t window = managedWindow({.pid = static_cast<std::uint32_t>(pid)});
    std::vector<WindowEvent> events;
    accessibility.addWindowObserver(pid, window, [&](WindowEvent event) { events.push_back(event); });
    // Destroyed is among the kinds so that taking an iconified window for a withdrawn one would
    // fail the test. Moves and resizes are left out because they are not at issue here.
    const std::vector<WindowEvent> kinds{WindowEvent::minimized, WindowEvent::restored, WindowEvent::destroyed};
    EXPECT_EQ(accessibility.isMinimized(window), false);

    // The user (here: the application itself) iconifies the window.
    client.iconify(window);
    ASSERT_TRUE(runUntil([&] { return !only(events, kinds).empty(); }));
    EXPECT_EQ(accessibility.isMinimized(window), true);
    EXPECT_TRUE(client.isManaged(window)) << "an iconic window stays managed";

    ASSERT_TRUE(accessibility.setMinimized(window, false));
    // The events are not cleared between steps, so the second change is awaited as a total of two
    // and the next as three.
    ASSERT_TRUE(runUntil([&] { return only(events, kinds).size() >= 2; }));
    EXPECT_EQ(accessibility.isMinimized(window), false);

    ASSERT_TRUE(accessibility.setMinimized(window, true));
    ASSERT_TRUE(runUntil([&] { return only(events, kinds).size() >= 3; }));
    EXPECT_EQ(accessibility.isMinimized(window), true);
    ASSERT_TRUE(settleDesktop(connection));
    EXPECT_EQ(only(events, kinds),
              (std::vector<WindowEvent>{WindowEvent::minimized, WindowEvent::restored, WindowEvent::minimized}));
}

TEST_F(X11AccessibilityTest, RaiseBringsTheWindowToTheTopOfTheStack) {
    const xcb_window_t lower = managedWindow({.pid = static_cast<std::uint32_t>(pid), .x = 100, .y = 100});
    const xcb_window_t upper = managedWindow({.pid = static_cast<std::uint32_t>(pid), .x = 150, .y = 150});
    // The last entry of the stacking list is the topmost window. Waiting for upper to get there
    // first ensures that the raise really has something to change.
    ASSERT_TRUE(runUntil([&] { return !client.stackingList().empty() && client.stackingList().back() == upper; }));

    ASSERT_TRUE(accessibility.raise(lower));
    EXPECT_TRUE(runUntil([&] { return client.stackingList().back() == lower; }));
}

TEST_F(X11AccessibilityTest, DestroyedIsReportedOnceAndEndsTheReports) {
    const xcb_window_t window = managedWindow({.pid = static_cast<std::uint32_t>(pid)});
    std::vector<WindowEvent> events;
    std::vector<WindowEvent> removedObserverEvents;
    accessibility.addWindowObserver(pid, window, [&](WindowEvent event) { events.push_back(event); });
    const ObserverToken removed =
        accessibility.addWindowObserver(pid, window, [&](WindowEvent event) { removedObserverEvents.push_back(event); });
    // Removed before anything happens to the window, so this observer must stay silent while the
    // one beside it is told.
    accessibility.removeWindowObserver(removed);

    client.destroy(window);
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    ASSERT_TRUE(settleDesktop(connection));
    EXPECT_EQ(events, std::vector<WindowEvent>{WindowEvent::destroyed});
    EXPECT_TRUE(removedObserverEvents.empty());

    // Reads of a window that is gone yield no value and commands return false, whereas the list of
    // the pid's windows is still given, only empty.
    EXPECT_FALSE(accessibility.position(window));
    EXPECT_FALSE(accessibility.size(window));
    EXPECT_FALSE(accessibility.isMinimized(window));
    EXPECT_FALSE(accessibility.setMinimized(window, false));
    EXPECT_FALSE(accessibility.raise(window));
    EXPECT_EQ(accessibility.windows(pid), std::vector<WindowRef>{});
}

TEST_F(X11AccessibilityTest, AWithdrawnWindowCountsAsDestroyed) {
    const xcb_window_t window = managedWindow({.pid = static_cast<std::uint32_t>(pid)});
    std::vector<WindowEvent> events;
    accessibility.addWindowObserver(pid, window, [&](WindowEvent event) { events.push_back(event); });

    // An application that unmaps its own window withdraws it from the manager. This differs from
    // iconify, after which the window stays managed and is reported as minimized.
    client.unmap(window);
    ASSERT_TRUE(runUntil([&] { return !only(events, {WindowEvent::destroyed}).empty(); }));
    EXPECT_EQ(accessibility.windows(pid), std::vector<WindowRef>{});
    client.destroy(window);
    ASSERT_TRUE(settleDesktop(connection));
    // The real destruction after the withdrawal must not add a second report, hence exactly one.
    EXPECT_EQ(only(events, {WindowEvent::destroyed}).size(), 1u);
}

TEST_F(X11AccessibilityTest, AnObserverMayRemoveItselfWhileBeingCalled) {
    const xcb_window_t window = managedWindow({.pid = static_cast<std::uint32_t>(pid)});
    int calls = 0;
    int otherCalls = 0;
    // Declared ahead of the call because the callback captures it by reference; it receives its
    // value when addWindowObserver returns, before the move that triggers the callback.
    ObserverToken token = 0;
    token = accessibility.addWindowObserver(pid, window, [&](WindowEvent) {
        ++calls;
        accessibility.removeWindowObserver(token);
    });
    // Registered after the observer that removes itself, to show that a removal in the middle of
    // delivery does not cost the next observer its event.
    accessibility.addWindowObserver(pid, window, [&](WindowEvent) { ++otherCalls; });

    client.move(window, 220, 220);
    ASSERT_TRUE(runUntil([&] { return otherCalls >= 1; }));
    client.move(window, 240, 240);
    // Once the other observer has heard of the second move, a first observer that was still
    // registered would have had its chance too, so one call means the removal held.
    ASSERT_TRUE(runUntil([&] { return otherCalls >= 2; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(X11AccessibilityTest, TellsTheFrameAWindowDrawsItselfAndFollowsItsChanges) {
    const auto p = static_cast<std::uint32_t>(pid);
    const xcb_window_t own = managedWindow({.pid = p, .ownFrameExtents = std::vector<std::uint32_t>{16, 16, 10, 32}});
    const xcb_window_t plain = managedWindow({.pid = p, .x = 400});
    // A window that sets no margins of its own gets the default framing, even beside one of the
    // same pid that does.
    EXPECT_EQ(accessibility.framing(plain), WindowFraming{});
    EXPECT_EQ(accessibility.framing(own), (WindowFraming{Insets{16, 16, 10, 32}, true}));

    std::vector<WindowEvent> events;
    accessibility.addWindowObserver(pid, own, [&](WindowEvent event) { events.push_back(event); });
    // Maximized, Chromium keeps drawing its frame with no shadow around it.
    client.setProperty32(own, "_GTK_FRAME_EXTENTS", {0, 0, 0, 0});
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    // The window has not changed place, but new margins alter where its visible part lies, and
    // this is reported as a move.
    EXPECT_EQ(events, std::vector<WindowEvent>{WindowEvent::moved});
    EXPECT_EQ(accessibility.framing(own), (WindowFraming{Insets{0, 0, 0, 0}, true}));
    // Asking for the manager's decorations again; a malformed margin is no margin.
    client.setProperty32(own, "_MOTIF_WM_HINTS", {2, 0, 1, 0, 0}, "_MOTIF_WM_HINTS");
    client.setProperty32(own, "_GTK_FRAME_EXTENTS", {4, 4});
    // Two properties change one after the other, so the test polls for the final framing instead
    // of stopping at the first event. The margin has two values where four are needed and is
    // therefore ignored.
    ASSERT_TRUE(runUntil([&] { return accessibility.framing(own) == WindowFraming{}; }));
    // Its size is all of it still: what is seen of it is for the core to work out.
    EXPECT_EQ(accessibility.size(own), (Size{300, 200}));
}

}  // namespace
}  // namespace qv::test
