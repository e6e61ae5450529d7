#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/Pid.h"
#include "linux/x11/XcbConnection.h"

namespace qv {

// The managed client windows as an EWMH window manager publishes them, and the
// requests that ask it to change them. Stateless apart from the connection.
class EwmhWindows {
public:
    explicit EwmhWindows(XcbConnection& connection) : x_(connection) {}

    // _NET_CLIENT_LIST, in mapping order; absent when it cannot be read.
    std::optional<std::vector<xcb_window_t>> clientList();
    std::optional<Pid> pidOf(xcb_window_t window);
    // The client windows whose _NET_WM_PID is pid: main windows (normal, or untyped
    // and not transient) first, then dialogs and the rest, each group in mapping
    // order. Desktop and dock windows are left out.
    std::optional<std::vector<xcb_window_t>> windowsOf(Pid pid);

    // The whole frame the window manager draws around the window, in root coordinates.
    std::optional<Rect> frame(xcb_window_t window);
    // The same in two halves, so that the frames of many windows cost one round trip.
    struct FrameCookies {
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t extents;
    };
    FrameCookies requestFrame(xcb_window_t window);
    std::optional<Rect> frameReply(const FrameCookies& cookies);
    // The window's own area, inside whatever the window manager draws around it (title bar
    // and buttons, borders), in root coordinates.
    std::optional<Rect> area(xcb_window_t window);
    // What the window says of its own frame: _GTK_FRAME_EXTENTS and _MOTIF_WM_HINTS. Nothing
    // declared when the window is gone.
    WindowFraming framing(xcb_window_t window);
    // The margin of a _GTK_FRAME_EXTENTS property as read (left, right, top, bottom); absent
    // when it is not set or malformed.
    static std::optional<Insets> ownMarginOf(const std::optional<std::vector<std::uint32_t>>& extents);
    // Minimized: _NET_WM_STATE_HIDDEN, or the ICCCM iconic state. Absent when the window is gone.
    std::optional<bool> isMinimized(xcb_window_t window);
    // A child of the root as it is now, in root coordinates (a frame while the manager
    // animates it, say).
    std::optional<Rect> topLevelGeometry(xcb_window_t window);
    // On screen: the window and every window above it up to the root are mapped.
    bool isViewable(xcb_window_t window);
    // The child of the root that contains the window (its frame when reparented).
    std::optional<xcb_window_t> topLevelAncestor(xcb_window_t window);
    xcb_window_t activeWindow();

    // Each request is sent only when the window exists; the result says whether it was sent.
    bool iconify(xcb_window_t window);
    bool restore(xcb_window_t window);
    bool raise(xcb_window_t window);
    bool activate(xcb_window_t window);

private:
    XcbConnection& x_;
};

}  // namespace qv
