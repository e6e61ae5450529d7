#include "linux/x11/EwmhWindows.h"
#include "linux/x11/XcbReply.h"


#include <cstdlib>
#include <memory>

namespace qv {

namespace {

constexpr std::uint32_t iconicState = 3;                // ICCCM WM_STATE value
constexpr std::uint32_t sourceIndicationPager = 2;     // EWMH: a pager, which the window manager obeys

bool contains(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    for (const std::uint32_t v : values)
        if (v == value) return true;
    return false;
}

}  // namespace

std::optional<std::vector<xcb_window_t>> EwmhWindows::clientList() {
    return x_.property32(x_.root(), x_.ewmh()._NET_CLIENT_LIST);
}

std::optional<Pid> EwmhWindows::pidOf(xcb_window_t window) {
    const auto value = x_.property32(window, x_.ewmh()._NET_WM_PID);
    if (!value || value->empty() || (*value)[0] == 0) return std::nullopt;
    return static_cast<Pid>((*value)[0]);
}

std::optional<std::vector<xcb_window_t>> EwmhWindows::windowsOf(Pid pid) {
    const auto clients = clientList();
    if (!clients) return std::nullopt;
    auto& ewmh = x_.ewmh();

    // One round of pid requests, then one of type requests for the matches.
    std::vector<xcb_get_property_cookie_t> pidCookies;
    pidCookies.reserve(clients->size());
    for (const xcb_window_t window : *clients) pidCookies.push_back(x_.requestProperty32(window, ewmh._NET_WM_PID));
    std::vector<xcb_window_t> owned;
    for (std::size_t i = 0; i < clients->size(); ++i) {
        const auto value = x_.property32Reply(pidCookies[i]);
        if (value && !value->empty() && static_cast<Pid>((*value)[0]) == pid) owned.push_back((*clients)[i]);
    }

    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> typeCookies;
    for (const xcb_window_t window : owned)
        typeCookies.emplace_back(x_.requestProperty32(window, ewmh._NET_WM_WINDOW_TYPE),
                                 x_.requestProperty32(window, XCB_ATOM_WM_TRANSIENT_FOR));
    std::vector<xcb_window_t> mains;
    std::vector<xcb_window_t> others;
    for (std::size_t i = 0; i < owned.size(); ++i) {
        const auto types = x_.property32Reply(typeCookies[i].first);
        const auto transientFor = x_.property32Reply(typeCookies[i].second);
        if (!types) continue;  // gone meanwhile
        bool isMain = false;
        if (types->empty()) {
            isMain = !transientFor || transientFor->empty() || (*transientFor)[0] == XCB_NONE;
        } else {
            const std::uint32_t type = types->front();
            if (type == ewmh._NET_WM_WINDOW_TYPE_DESKTOP || type == ewmh._NET_WM_WINDOW_TYPE_DOCK) continue;
            isMain = type == ewmh._NET_WM_WINDOW_TYPE_NORMAL;
        }
        (isMain ? mains : others).push_back(owned[i]);
    }
    mains.insert(mains.end(), others.begin(), others.end());
    return mains;
}

std::optional<Rect> EwmhWindows::frame(xcb_window_t window) {
    if (!x_.isConnected()) return std::nullopt;
    return frameReply(requestFrame(window));
}

EwmhWindows::FrameCookies EwmhWindows::requestFrame(xcb_window_t window) {
    xcb_connection_t* c = x_.connection();
    return {xcb_translate_coordinates(c, window, x_.root(), 0, 0), xcb_get_geometry(c, window),
            x_.requestProperty32(window, x_.ewmh()._NET_FRAME_EXTENTS)};
}

std::optional<Rect> EwmhWindows::area(xcb_window_t window) {
    if (!x_.isConnected()) return std::nullopt;
    xcb_connection_t* c = x_.connection();
    const auto originCookie = xcb_translate_coordinates(c, window, x_.root(), 0, 0);
    const auto geometryCookie = xcb_get_geometry(c, window);
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    x_.scheduleDispatch();
    if (!origin || !geometry) return std::nullopt;
    return Rect{{double(origin->dst_x), double(origin->dst_y)}, {double(geometry->width), double(geometry->height)}};
}

std::optional<Rect> EwmhWindows::frameReply(const FrameCookies& cookies) {
    xcb_connection_t* c = x_.connection();
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, cookies.origin, nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, cookies.geometry, nullptr));
    const auto extents = x_.property32Reply(cookies.extents);
    if (!origin || !geometry) return std::nullopt;

    // Extents: left, right, top, bottom. The client's own border lies outside its origin.
    double left = 0, right = 0, top = 0, bottom = 0;
    if (extents && extents->size() >= 4) {
        left = (*extents)[0];
        right = (*extents)[1];
        top = (*extents)[2];
        bottom = (*extents)[3];
    }
    const double border = geometry->border_width;
    Rect rect;
    rect.origin = {origin->dst_x - border - left, origin->dst_y - border - top};
    rect.size = {geometry->width + 2 * border + left + right, geometry->height + 2 * border + top + bottom};
    return rect;
}

std::optional<Rect> EwmhWindows::topLevelGeometry(xcb_window_t window) {
    if (!x_.isConnected()) return std::nullopt;
    xcb_connection_t* c = x_.connection();
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    x_.scheduleDispatch();
    if (!geometry) return std::nullopt;
    const double border = geometry->border_width;
    return Rect{{double(geometry->x), double(geometry->y)}, {geometry->width + 2 * border, geometry->height + 2 * border}};
}

bool EwmhWindows::isViewable(xcb_window_t window) {
    if (!x_.isConnected()) return false;
    xcb_connection_t* c = x_.connection();
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    x_.scheduleDispatch();
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<bool> EwmhWindows::isMinimized(xcb_window_t window) {
    if (!x_.isConnected()) return std::nullopt;
    const auto stateCookie = x_.requestProperty32(window, x_.ewmh()._NET_WM_STATE);
    const auto wmStateCookie = x_.requestProperty32(window, x_.wmStateAtom());
    const auto state = x_.property32Reply(stateCookie);
    const auto wmState = x_.property32Reply(wmStateCookie);
    if (!state || !wmState) return std::nullopt;
    return contains(*state, x_.ewmh()._NET_WM_STATE_HIDDEN) || (!wmState->empty() && (*wmState)[0] == iconicState);
}

std::optional<xcb_window_t> EwmhWindows::topLevelAncestor(xcb_window_t window) {
    if (!x_.isConnected()) return std::nullopt;
    xcb_connection_t* c = x_.connection();
    xcb_window_t current = window;
    for (int depth = 0; depth < 64; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        x_.flush();
        if (!tree) return std::nullopt;
        if (tree->parent == x_.root() || tree->parent == XCB_NONE) return current;
        current = tree->parent;
    }
    return std::nullopt;
}

xcb_window_t EwmhWindows::activeWindow() {
    const auto value = x_.property32(x_.root(), x_.ewmh()._NET_ACTIVE_WINDOW);
    if (!value || value->empty()) return XCB_NONE;
    return (*value)[0];
}

bool EwmhWindows::iconify(xcb_window_t window) {
    if (!x_.windowExists(window)) return false;
    x_.sendToWindowManager(window, x_.wmChangeStateAtom(), {iconicState, 0, 0, 0, 0});
    return true;
}

bool EwmhWindows::restore(xcb_window_t window) {
    if (!x_.windowExists(window)) return false;
    // Mapping an iconic window is the ICCCM way back to the normal state; the
    // window manager sees it as a map request.
    xcb_map_window(x_.connection(), window);
    x_.flush();
    return true;
}

bool EwmhWindows::raise(xcb_window_t window) {
    if (!x_.windowExists(window)) return false;
    if (x_.isSupported(x_.ewmh()._NET_RESTACK_WINDOW)) {
        x_.sendToWindowManager(window, x_.ewmh()._NET_RESTACK_WINDOW,
                               {sourceIndicationPager, XCB_NONE, XCB_STACK_MODE_ABOVE, 0, 0});
    } else {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x_.connection(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        x_.flush();
    }
    return true;
}

bool EwmhWindows::activate(xcb_window_t window) {
    if (!x_.windowExists(window)) return false;
    x_.sendToWindowManager(window, x_.ewmh()._NET_ACTIVE_WINDOW,
                           {sourceIndicationPager, XCB_CURRENT_TIME, activeWindow(), 0, 0});
    return true;
}

}  // namespace qv
