#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "linux/x11/X11Screens.h"
#include "linux/x11/X11WindowIcons.h"
#include "linux/x11/X11WindowList.h"
#include "linux/x11/XcbConnection.h"
#include "linux/x11/XcbReply.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/X11Barrier.h"
#include "tests/support/X11TestClient.h"

namespace qv::test {
namespace {

// A 2 x 1 icon and a 1 x 1 one, in _NET_WM_ICON's form, told apart by the class they are for.
X11WindowIcons::Icon iconFor(const std::string& windowClass) {
    const auto mark = static_cast<std::uint32_t>(std::hash<std::string>{}(windowClass)) | 0xff000000u;
    return {2, 1, mark, mark ^ 0x00ffffffu, 1, 1, mark};
}

// The icons under test over their own connection and window list, counting what they draw.
struct IconsUnderTest {
    XcbConnection connection;
    X11Screens screens{connection};
    X11WindowList list{connection, screens};
    std::map<std::string, int> drawn;
    const xcb_atom_t mark = [this] {
        xcb_connection_t* c = connection.connection();
        const char name[] = "QV_TEST_MARK";
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }();
    X11WindowIcons icons{connection, list, [this](const std::string& windowClass) {
                             ++drawn[windowClass];
                             return iconFor(windowClass);
                         }};

    bool knows(xcb_window_t window) {
        for (const auto& [known, windowClass] : list.clientClasses())
            if (known == window) return true;
        return false;
    }
    // Whether this connection has seen the window's QV_TEST_MARK change (the window list selects
    // its property changes), waited for on that event alone.
    bool sawMark(TestClient& client, xcb_window_t window) {
        bool marked = false;
        const auto handler = connection.addEventHandler([&](const xcb_generic_event_t& event) {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY && e.window == window && e.atom == mark)
                marked = true;
        });
        client.setProperty32(window, "QV_TEST_MARK", {1});
        const bool seen = runUntil([&] { return marked; });
        connection.removeEventHandler(handler);
        return seen;
    }
    // The sequence number of a request that asks nothing: two in a row differ by one exactly
    // when no other request was sent between them.
    std::uint32_t nextSequence() {
        xcb_connection_t* c = connection.connection();
        const std::uint32_t sequence = xcb_get_input_focus(c).sequence;
        xcb_discard_reply(c, sequence);
        return sequence;
    }
};

TEST(X11WindowIconsTest, AWindowOfAChosenClassGetsTheIconAsItAppearsAndBackEachTimeItsProgramSetsItsOwn) {
    coreApplication();
    IconsUnderTest under;
    ASSERT_TRUE(under.connection.isConnected()) << "no X server (run under the virtual desktop)";
    under.icons.setClasses({"QvBadged"});
    TestClient client;
    const xcb_window_t other = client.createWindow({.pid = 2'100'000'011, .x = 500, .windowClass = "QvTest"});
    const xcb_window_t badged = client.createWindow({.pid = 2'100'000'012, .windowClass = "QvBadged"});
    const auto badge = iconFor("QvBadged");
    ASSERT_TRUE(runUntil([&] { return client.property(badged, "_NET_WM_ICON") == badge; }));

    // Its program sets its own icon, as a program may once it has drawn one, and again later.
    for (std::uint32_t round = 1; round <= 3; ++round) {
        client.setProperty32(badged, "_NET_WM_ICON", {1, 1, 0xff000000u | round});
        EXPECT_TRUE(runUntil([&] { return client.property(badged, "_NET_WM_ICON") == badge; })) << "round " << round;
    }
    // Emptied, it comes back too.
    client.setProperty32(badged, "_NET_WM_ICON", {});
    EXPECT_TRUE(runUntil([&] { return client.property(badged, "_NET_WM_ICON") == badge; }));

    ASSERT_TRUE(settleDesktop(under.connection));
    ASSERT_TRUE(under.knows(other));
    EXPECT_TRUE(client.property(other, "_NET_WM_ICON").empty()) << "a window of another class keeps its own";
    EXPECT_EQ(under.drawn, (std::map<std::string, int>{{"QvBadged", 1}})) << "drawn once, for the class seen";
}

TEST(X11WindowIconsTest, AClassChosenLaterOrTakenLaterBadgesItsWindowsThenAndOneLeftOutIsLetGo) {
    coreApplication();
    IconsUnderTest under;
    ASSERT_TRUE(under.connection.isConnected());
    TestClient client;
    const xcb_window_t first = client.createWindow({.pid = 2'100'000'021, .windowClass = "QvLater"});
    const xcb_window_t second = client.createWindow({.pid = 2'100'000'022, .x = 500, .windowClass = "QvTest"});
    ASSERT_TRUE(runUntil([&] { return under.knows(first) && under.knows(second); }));

    under.icons.setClasses({"QvLater"});
    EXPECT_TRUE(runUntil([&] { return client.property(first, "_NET_WM_ICON") == iconFor("QvLater"); }));
    client.setWindowClass(second, "QvLater");
    EXPECT_TRUE(runUntil([&] { return client.property(second, "_NET_WM_ICON") == iconFor("QvLater"); }));

    // Left out, the class's windows keep what they show and their programs' own icons stay.
    under.icons.setClasses({"QvElse"});
    const std::vector<std::uint32_t> own{1, 1, 0xff00ff00u};
    client.setProperty32(first, "_NET_WM_ICON", own);
    ASSERT_TRUE(settleDesktop(under.connection));
    EXPECT_EQ(client.property(first, "_NET_WM_ICON"), own);
    EXPECT_EQ(client.property(second, "_NET_WM_ICON"), iconFor("QvLater"));
}

TEST(X11WindowIconsTest, NothingChangedSendsNoRequest) {
    coreApplication();
    IconsUnderTest under;
    ASSERT_TRUE(under.connection.isConnected());
    TestClient client;
    const xcb_window_t badged = client.createWindow({.pid = 2'100'000'031, .windowClass = "QvBadged"});
    under.icons.setClasses({"QvBadged"});
    ASSERT_TRUE(runUntil([&] { return client.property(badged, "_NET_WM_ICON") == iconFor("QvBadged"); }));
    // What the window list reads of a new window is read by now; the write's own change may still be on its way.
    ASSERT_TRUE(settleDesktop(under.connection));
    under.list.onScreenWindows();  // the screens' geometry is read once

    // The same classes again, as every list of unchanged profiles gives them, and a change of the
    // window the icons do not follow.
    const std::uint32_t before = under.nextSequence();
    under.icons.setClasses({"QvBadged"});
    ASSERT_TRUE(under.sawMark(client, badged));
    under.list.onScreenWindows();
    EXPECT_EQ(under.nextSequence(), before + 1) << "requests were sent";
    EXPECT_EQ(client.property(badged, "_NET_WM_ICON"), iconFor("QvBadged"));
}

TEST(X11WindowIconsTest, TwoAgentsGivingTheSameIconDoNotAnswerEachOthersWrites) {
    coreApplication();
    IconsUnderTest one, two;
    ASSERT_TRUE(one.connection.isConnected() && two.connection.isConnected());
    one.icons.setClasses({"QvBadged"});
    two.icons.setClasses({"QvBadged"});
    TestClient client;
    const xcb_window_t badged = client.createWindow({.pid = 2'100'000'041, .windowClass = "QvBadged"});
    const auto badge = iconFor("QvBadged");
    ASSERT_TRUE(runUntil([&] { return client.property(badged, "_NET_WM_ICON") == badge; }));
    client.setProperty32(badged, "_NET_WM_ICON", {1, 1, 0xff0000ffu});
    ASSERT_TRUE(runUntil([&] { return client.property(badged, "_NET_WM_ICON") == badge; }));
    ASSERT_TRUE(settleDesktop(one.connection) && settleDesktop(two.connection));

    const std::uint32_t beforeOne = one.nextSequence(), beforeTwo = two.nextSequence();
    ASSERT_TRUE(one.sawMark(client, badged) && two.sawMark(client, badged));
    EXPECT_EQ(one.nextSequence(), beforeOne + 1);
    EXPECT_EQ(two.nextSequence(), beforeTwo + 1);
    EXPECT_EQ(client.property(badged, "_NET_WM_ICON"), badge);
}

}  // namespace
}  // namespace qv::test
