#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "linux/x11/XcbConnection.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/X11Barrier.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// An event the server sent before a reply is read into xcb's queue along with the reply,
// and leaves nothing on the socket for the notifier to see; it must be handed on anyway.
TEST(XcbConnectionTest, EventReadInWithAReplyIsStillHandedOn) {
    coreApplication();
    XcbConnection x;
    ASSERT_TRUE(x.isConnected()) << "no X server (run under the virtual desktop)";
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const char name[] = "QV_XCB_CONNECTION_TEST";
    xcb_intern_atom_reply_t* interned =
        xcb_intern_atom_reply(other, xcb_intern_atom(other, 0, std::strlen(name), name), nullptr);
    ASSERT_NE(interned, nullptr);
    const xcb_atom_t atom = interned->atom;
    free(interned);

    int seen = 0;
    x.addEventHandler([&](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        if (reinterpret_cast<const xcb_property_notify_event_t&>(event).atom == atom) ++seen;
    });
    x.selectEvents(x.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    ASSERT_TRUE(settleDesktop(x));  // everything so far handed on

    // Another client changes a root property; the server has done it once the client's
    // own round trip returns.
    const std::uint32_t value = 1;
    xcb_change_property(other, XCB_PROP_MODE_REPLACE, x.root(), atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));

    // A reply read straight through xcb (as code outside the connection's helpers does):
    // the notice comes first on the socket and lands in xcb's queue.
    xcb_connection_t* c = x.connection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    EXPECT_TRUE(runUntil([&] { return seen > 0; }, 2s)) << "the property notice stayed in xcb's queue";
    xcb_disconnect(other);
}

}  // namespace
}  // namespace qv::test
