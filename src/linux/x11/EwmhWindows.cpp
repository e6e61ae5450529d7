/*
 * Reads what an EWMH and ICCCM window manager publishes about its client windows, and asks it to
 * minimize, restore, raise or activate them. Nothing read here is kept between calls, so an answer
 * holds for the moment of its reply, and a window may be gone by the next call. Where one result
 * needs several independent properties, the requests go out together before the first reply is
 * awaited, which saves round trips. The changing calls report only that a request was sent;
 * X11Accessibility learns of its effect from later events, and reads the new state back through
 * the same methods.
 */
#include "linux/x11/EwmhWindows.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "linux/x11/XcbReply.h"

namespace qv {

namespace {

// A pager's request, which the window manager obeys (an application's it may refuse).
constexpr xcb_ewmh_client_source_type_t fromPager = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;

// Reads an atom list through xcb-ewmh; absent when the window or the property is not there.
std::optional<std::vector<xcb_atom_t>> atomsReply(xcb_ewmh_connection_t& ewmh, xcb_get_property_cookie_t cookie) {
    xcb_ewmh_get_atoms_reply_t atoms;
    if (!xcb_ewmh_get_atoms_reply(&ewmh, cookie, &atoms, nullptr)) return std::nullopt;
    // Copied before the wipe, which frees the reply that the atoms pointer points into. After a
    // failed read there is nothing to wipe.
    std::vector<xcb_atom_t> result(atoms.atoms, atoms.atoms + atoms.atoms_len);
    xcb_ewmh_get_atoms_reply_wipe(&atoms);
    return result;
}

bool contains(const std::vector<xcb_atom_t>& values, xcb_atom_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// Absent and empty mean different things to callers: absent says the server could not be asked,
// empty says that nothing is managed.
std::optional<std::vector<xcb_window_t>> EwmhWindows::clientList() {
    if (!x_.isConnected()) return std::nullopt;
    auto& ewmh = x_.ewmh();
    xcb_ewmh_get_windows_reply_t clients;
    const bool read =
        xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, x_.screenNumber()), &clients, nullptr);
    // Waiting for a reply can also read events off the socket into xcb's own queue, where watching
    // the socket no longer shows them; hence a dispatch is scheduled after such reads.
    x_.scheduleDispatch();
    // A manager that has listed no window yet may have set no list at all.
    if (!read) return x_.windowExists(x_.root()) ? std::optional(std::vector<xcb_window_t>{}) : std::nullopt;
    std::vector<xcb_window_t> result(clients.windows, clients.windows + clients.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&clients);
    return result;
}

std::optional<Pid> EwmhWindows::pidOf(xcb_window_t window) {
    if (!x_.isConnected()) return std::nullopt;
    auto& ewmh = x_.ewmh();
    std::uint32_t pid = 0;
    const bool read = xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window), &pid, nullptr);
    x_.scheduleDispatch();
    // Zero names no process, so it is treated like a missing property.
    if (!read || pid == 0) return std::nullopt;
    return static_cast<Pid>(pid);
}

// Narrows the client list in steps: add viewable windows known only from the stacking list, keep
// those whose pid matches, then sort these by type. A failed stacking read just skips the first
// step.
std::optional<std::vector<xcb_window_t>> EwmhWindows::windowsOf(Pid pid) {
    auto clients = clientList();
    if (!clients) return std::nullopt;
    auto& ewmh = x_.ewmh();
    // A manager sets its two lists one after the other: a window just mapped may be in the
    // stacking list, which the window list follows and which told of the window, and not yet
    // in the other. Shown, it comes last in mapping order, as it will be there; one just
    // withdrawn may linger in the stacking list, unmapped, and is left out.
    xcb_ewmh_get_windows_reply_t stacking;
    if (xcb_ewmh_get_client_list_stacking_reply(
            &ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, x_.screenNumber()), &stacking, nullptr)) {
        const std::vector<xcb_window_t> listed(stacking.windows, stacking.windows + stacking.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&stacking);
        // Only a window missing from the list costs an extra isViewable query, so usually this
        // loop sends nothing.
        for (const xcb_window_t window : listed)
            if (std::find(clients->begin(), clients->end(), window) == clients->end() && isViewable(window))
                clients->push_back(window);
    }

    // One round of pid requests, then one of type requests for the matches.
    std::vector<xcb_get_property_cookie_t> pidCookies;
    pidCookies.reserve(clients->size());
    for (const xcb_window_t window : *clients) pidCookies.push_back(xcb_ewmh_get_wm_pid(&ewmh, window));
    std::vector<xcb_window_t> owned;
    // Replies are read in the order of the requests, so cookie i belongs to client i; the list
    // must not change between the two loops. A window without a pid, or gone by now, is passed
    // over.
    for (std::size_t i = 0; i < clients->size(); ++i) {
        std::uint32_t value = 0;
        if (xcb_ewmh_get_wm_pid_reply(&ewmh, pidCookies[i], &value, nullptr) && static_cast<Pid>(value) == pid)
            owned.push_back((*clients)[i]);
    }

    xcb_connection_t* c = x_.connection();
    struct TypeCookies {
        xcb_get_property_cookie_t type, transientFor;
    };
    std::vector<TypeCookies> typeCookies;
    // Both properties are requested for each match before any reply is read, so the number of
    // matches does not add round trips.
    for (const xcb_window_t window : owned)
        typeCookies.push_back({xcb_ewmh_get_wm_window_type(&ewmh, window), xcb_icccm_get_wm_transient_for(c, window)});
    std::vector<xcb_window_t> mains;
    std::vector<xcb_window_t> others;
    for (std::size_t i = 0; i < owned.size(); ++i) {
        const auto types = atomsReply(ewmh, typeCookies[i].type);
        xcb_window_t transientFor = XCB_NONE;
        // Read before the type is looked at, though only untyped windows use it, so that no
        // requested reply is left unclaimed. The property may also be set to no window, which does
        // not make a window transient.
        const bool isTransient = xcb_icccm_get_wm_transient_for_reply(c, typeCookies[i].transientFor, &transientFor,
                                                                      nullptr) &&
                                 transientFor != XCB_NONE;
        if (!types || types->empty()) {
            // No type (or gone meanwhile, which the next look corrects): normal unless transient.
            (isTransient ? others : mains).push_back(owned[i]);
            continue;
        }
        // A window lists its types in order of preference, and the first alone decides: dialog
        // followed by normal counts as a dialog.
        const xcb_atom_t type = types->front();
        if (type == ewmh._NET_WM_WINDOW_TYPE_DESKTOP || type == ewmh._NET_WM_WINDOW_TYPE_DOCK) continue;
        (type == ewmh._NET_WM_WINDOW_TYPE_NORMAL ? mains : others).push_back(owned[i]);
    }
    x_.scheduleDispatch();
    // Clients A, B, C in mapping order, with B a dialog, come out as A, C, B.
    mains.insert(mains.end(), others.begin(), others.end());
    return mains;
}

std::optional<Rect> EwmhWindows::frame(xcb_window_t window) {
    if (!x_.isConnected()) return std::nullopt;
    return frameReply(requestFrame(window));
}

// Does not check the connection, so the caller must, as frame() does. Each set of cookies is to be
// passed to frameReply() once, since a reply can be fetched only once.
EwmhWindows::FrameCookies EwmhWindows::requestFrame(xcb_window_t window) {
    xcb_connection_t* c = x_.connection();
    return {xcb_translate_coordinates(c, window, x_.root(), 0, 0), xcb_get_geometry(c, window),
            xcb_ewmh_get_frame_extents(&x_.ewmh(), window)};
}

std::optional<Rect> EwmhWindows::area(xcb_window_t window) {
    if (!x_.isConnected()) return std::nullopt;
    xcb_connection_t* c = x_.connection();
    // The window's own corner (0, 0), translated to the root, gives its place however deeply the
    // manager has nested it; the geometry's x and y would be relative to the parent.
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
    xcb_ewmh_get_extents_reply_t extents{};
    // All three replies are collected before any is tested, so a failure leaves none waiting.
    // Without published extents the frame is just the window and its border.
    const bool hasExtents = xcb_ewmh_get_frame_extents_reply(&x_.ewmh(), cookies.extents, &extents, nullptr);
    x_.scheduleDispatch();
    if (!origin || !geometry) return std::nullopt;

    // The client's own border lies outside its origin.
    const double left = hasExtents ? extents.left : 0, right = hasExtents ? extents.right : 0;
    const double top = hasExtents ? extents.top : 0, bottom = hasExtents ? extents.bottom : 0;
    const double border = geometry->border_width;
    Rect rect;
    // A window of 800 by 600 at (105, 130), without border and with extents left 5, right 5, top
    // 30, bottom 5, gives a frame at (100, 100) of 810 by 635.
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
    // The x and y here already mark the outer corner of the border, so only the size grows: a
    // width of 800 with a border of 2 gives 804. They are root coordinates only because the
    // window's parent is the root.
    return Rect{{double(geometry->x), double(geometry->y)}, {geometry->width + 2 * border, geometry->height + 2 * border}};
}

bool EwmhWindows::isViewable(xcb_window_t window) {
    if (!x_.isConnected()) return false;
    xcb_connection_t* c = x_.connection();
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    x_.scheduleDispatch();
    // A window that is mapped inside an unmapped frame has the state unviewable and does not
    // count. A failed query gives false too.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<Insets> EwmhWindows::ownMarginOf(const std::optional<std::vector<std::uint32_t>>& extents) {
    if (!extents || extents->size() != 4) return std::nullopt;
    const auto& e = *extents;
    return Insets{double(e[0]), double(e[1]), double(e[2]), double(e[3])};
}

WindowFraming EwmhWindows::framing(xcb_window_t window) {
    if (!x_.isConnected()) return {};
    const auto extentsCookie = x_.requestProperty32(window, x_.gtkFrameExtentsAtom());
    const auto hintsCookie = x_.requestProperty32(window, x_.motifWmHintsAtom());
    const auto extents = x_.property32Reply(extentsCookie);
    const auto hints = x_.property32Reply(hintsCookie);
    WindowFraming framing;
    framing.ownMargin = ownMarginOf(extents);
    // Motif hints: flags, functions, decorations, ...; flag 2 says the decorations field counts.
    constexpr std::uint32_t decorationsFlag = 2;
    // The length is tested before the fields are read. Hints of 2, 0, 0 ask for no decorations; 0,
    // 0, 0 do not, as the flag is not set.
    framing.asksForNoDecorations = hints && hints->size() >= 3 && ((*hints)[0] & decorationsFlag) && (*hints)[2] == 0;
    return framing;
}

std::optional<bool> EwmhWindows::isMinimized(xcb_window_t window) {
    if (!x_.isConnected()) return std::nullopt;
    // WM_STATE has no getter in xcb-icccm; it is read as plain numbers.
    const auto stateCookie = xcb_ewmh_get_wm_state(&x_.ewmh(), window);
    const auto wmStateCookie = x_.requestProperty32(window, x_.wmStateAtom());
    const auto state = atomsReply(x_.ewmh(), stateCookie);
    const auto wmState = x_.property32Reply(wmStateCookie);
    if (!wmState) return std::nullopt;  // gone
    // Either sign is enough. A WM_STATE that was read but is empty leaves the answer to the hidden
    // state alone.
    return (state && contains(*state, x_.ewmh()._NET_WM_STATE_HIDDEN)) ||
           (!wmState->empty() && (*wmState)[0] == XCB_ICCCM_WM_STATE_ICONIC);
}

std::optional<xcb_window_t> EwmhWindows::topLevelAncestor(xcb_window_t window) {
    if (!x_.isConnected()) return std::nullopt;
    xcb_connection_t* c = x_.connection();
    xcb_window_t current = window;
    // Climbs one parent per round trip: a client in a frame under the root takes two queries and
    // gives the frame, an unframed one gives itself. The bound ends the climb if the tree keeps
    // changing meanwhile, and the result is then absent.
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
    if (!x_.isConnected()) return XCB_NONE;
    auto& ewmh = x_.ewmh();
    xcb_window_t active = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(&ewmh, xcb_ewmh_get_active_window(&ewmh, x_.screenNumber()), &active,
                                          nullptr))
        active = XCB_NONE;
    x_.scheduleDispatch();
    return active;
}

bool EwmhWindows::iconify(xcb_window_t window) {
    if (!x_.windowExists(window)) return false;
    // The ICCCM request (xcb-icccm has the state, not the message).
    x_.sendToWindowManager(window, x_.wmChangeStateAtom(), {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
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
    // With no sibling named, above means the top of the whole stack. A manager without this
    // message gets a plain configure request instead.
    if (x_.isSupported(x_.ewmh()._NET_RESTACK_WINDOW)) {
        xcb_ewmh_request_restack_window(&x_.ewmh(), x_.screenNumber(), window, XCB_NONE, XCB_STACK_MODE_ABOVE);
        x_.flush();
    } else {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x_.connection(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        x_.flush();
    }
    return true;
}

bool EwmhWindows::activate(xcb_window_t window) {
    if (!x_.windowExists(window)) return false;
    // The currently active window is read first, at the cost of a round trip, because the message
    // carries it along; XCB_NONE goes in when there is none.
    xcb_ewmh_request_change_active_window(&x_.ewmh(), x_.screenNumber(), window, fromPager, XCB_CURRENT_TIME,
                                          activeWindow());
    x_.flush();
    return true;
}

}  // namespace qv
