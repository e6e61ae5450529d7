#include "linux/x11/X11WindowIcons.h"

#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstring>

#include "linux/x11/XcbConnection.h"
#include "linux/x11/XcbReply.h"

namespace qv {

namespace {

// WM_CLASS: the instance and the class, each ended by a NUL.
std::string windowClassOf(xcb_connection_t* connection, xcb_window_t window) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8) return {};
    const std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    const std::size_t end = value.find('\0');
    if (end == std::string::npos) return {};
    const std::string rest = value.substr(end + 1);
    return rest.substr(0, rest.find('\0'));
}

}  // namespace

bool X11WindowIcons::setIcon(WindowRef window, const std::string& windowClass, const std::vector<std::uint32_t>& icon) {
    if (!x_.isConnected() || icon.empty()) return false;
    const auto id = static_cast<xcb_window_t>(window);
    xcb_connection_t* connection = x_.connection();
    const bool ofClass = windowClassOf(connection, id) == windowClass;
    x_.scheduleDispatch();
    if (!ofClass) return false;
    const xcb_atom_t property = x_.ewmh()._NET_WM_ICON;
    // One item more than the icon: a longer one differs too.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, id, property, XCB_ATOM_CARDINAL, 0, static_cast<std::uint32_t>(icon.size() + 1)),
        nullptr));
    x_.scheduleDispatch();
    if (!reply) return false;  // the window is gone
    const bool same = reply->format == 32 &&
                      static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) ==
                          icon.size() * sizeof(std::uint32_t) &&
                      std::memcmp(xcb_get_property_value(reply.get()), icon.data(),
                                  icon.size() * sizeof(std::uint32_t)) == 0;
    if (!same) {
        xcb_ewmh_set_wm_icon(&x_.ewmh(), XCB_PROP_MODE_REPLACE, id, static_cast<std::uint32_t>(icon.size()),
                             const_cast<std::uint32_t*>(icon.data()));
        x_.flush();
    }
    return true;
}

}  // namespace qv
