#pragma once

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "linux/x11/XcbConnection.h"
#include "tests/support/QtEventLoop.h"

namespace qv::test {

// Waits, on events alone, until the window manager has handled everything sent to it before
// and every event the server sent meanwhile has reached the connection's handlers (and what
// they posted to the event loop has run): in place of a pause that waits for a late event.
//
// The manager answers a frame-extents request for a fresh window in turn, after all that came
// before it; what it did about those earlier requests has reached the server by then, and
// the reply of a last round trip comes after every event the server sent before it.
inline bool settleDesktop(XcbConnection& x) {
    xcb_connection_t* c = x.connection();
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    x.sendToWindowManager(probe, x.ewmh()._NET_REQUEST_FRAME_EXTENTS, {0, 0, 0, 0, 0});
    const bool answered = runUntil([&] {
        return x.property32(probe, x.ewmh()._NET_FRAME_EXTENTS).value_or(std::vector<std::uint32_t>{}).size() == 4;
    });
    xcb_destroy_window(c, probe);
    x.windowExists(x.root());  // the round trip
    x.dispatch();
    QCoreApplication::processEvents();
    return answered;
}

}  // namespace qv::test
