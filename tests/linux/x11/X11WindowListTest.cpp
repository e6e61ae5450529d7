/*
 * Checks against a running X server that a window list entry carries the frame extents its client
 * declares, and that a later change of that property updates the entry and reaches a change
 * observer. The test client makes the windows, and entryOf asks the list afresh on each poll.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "linux/x11/X11Screens.h"
#include "linux/x11/X11WindowList.h"
#include "linux/x11/XcbConnection.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/X11TestClient.h"

namespace qv::test {
namespace {

// The on-screen list's entry of the one window with this pid.
std::optional<WindowListEntry> entryOf(X11WindowList& list, Pid pid) {
    const auto windows = list.onScreenWindows();
    if (!windows) return std::nullopt;
    for (const auto& entry : *windows)
        if (entry.ownerPid == pid) return entry;
    return std::nullopt;
}

TEST(X11WindowListTest, EachWindowCarriesTheShadowItDrawsItselfKeptFromItsPropertyChanges) {
    QCoreApplication& app = coreApplication();
    (void)app;
    XcbConnection connection;
    ASSERT_TRUE(connection.isConnected()) << "no X server (run under the virtual desktop)";
    X11Screens screens{connection};
    X11WindowList list{connection, screens};
    TestClient client;
    // Both numbers lie above the highest pid Linux hands out (about four million), so no real
    // process's window can match, yet they fit a signed 32-bit integer.
    constexpr Pid own = 2'100'000'001, plain = 2'100'000'002;
    const xcb_window_t window =
        client.createWindow({.pid = own, .x = 100, .y = 100, .ownFrameExtents = std::vector<std::uint32_t>{16, 16, 10, 32}});
    client.createWindow({.pid = plain, .x = 500, .y = 100});
    ASSERT_TRUE(runUntil([&] { return entryOf(list, own) && entryOf(list, plain); }));
    // The property's order is left, right, top, bottom: 10 above and 32 below.
    EXPECT_EQ(entryOf(list, own)->ownMargin, (Insets{16, 16, 10, 32}));
    EXPECT_EQ(entryOf(list, plain)->ownMargin, Insets{});

    std::optional<WindowListChange> change;
    list.addChangeObserver([&](const WindowListChange& c) {
        if (c.ownerPid == own) change = c;
    });
    client.setProperty32(window, "_GTK_FRAME_EXTENTS", {0, 0, 0, 0});
    ASSERT_TRUE(runUntil([&] { return change.has_value(); }));
    EXPECT_EQ(entryOf(list, own)->ownMargin, Insets{});
    EXPECT_EQ(change->area, entryOf(list, own)->bounds);
}

}  // namespace
}  // namespace qv::test
