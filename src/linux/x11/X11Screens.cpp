/*
 * Reports the monitors and their free areas in bottom-left-origin coordinates, working from the
 * root window's top-left ones. Two caches carry the data: the raw monitor rectangles, primary
 * first, and the screen list computed from them together with the panels' struts and the window
 * manager's work area. Events only empty the caches; the next query fills them again, so a burst
 * of events costs one read. The two lists run in parallel, which is how the active window's
 * position among the monitors picks an entry of the screen list.
 */
#include "linux/x11/X11Screens.h"
#include "linux/x11/XcbReply.h"


#include <xcb/randr.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "linux/x11/X11WorkArea.h"

namespace qv {

namespace {

Rect rect(double x, double y, double width, double height) { return Rect{{x, y}, {width, height}}; }

}  // namespace

// Flips the y axis about the primary monitor's bottom edge. With a 1920x1080 primary at (0, 0), a
// root rectangle at (100, 50) of 800x600 gets y = 1080 - 50 - 600 = 430, the height of its bottom
// edge above the primary's.
Rect X11Screens::toScreen(const Rect& root, const Rect& primaryRoot) {
    const double primaryBottom = primaryRoot.origin.y + primaryRoot.size.height;
    return rect(root.origin.x - primaryRoot.origin.x, primaryBottom - root.origin.y - root.size.height,
                root.size.width, root.size.height);
}

X11Screens::X11Screens(XcbConnection& connection) : x_(connection), ewmh_(connection) {
    // Registered even without a connection, so the destructor has a token to remove in either
    // case.
    handler_ = x_.addEventHandler([this](const xcb_generic_event_t& event) { handleEvent(event); });
    if (!x_.isConnected()) return;
    xcb_connection_t* c = x_.connection();
    x_.selectEvents(x_.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr && randr->present) {
        // The server assigns an extension's event numbers at run time, so they have to be compared
        // relative to this base.
        randrEvents_ = randr->first_event;
        xcb_randr_select_input(c, x_.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        x_.flush();
    }
}

X11Screens::~X11Screens() { x_.removeEventHandler(handler_); }

void X11Screens::handleEvent(const xcb_generic_event_t& event) {
    // The top bit marks an event another client sent with SendEvent; it is not part of the type.
    const std::uint8_t type = event.response_type & 0x7f;
    // XCB_RANDR_NOTIFY carries both the CRTC and the output changes. Without RandR the two sums
    // would be 0 and 1, the numbers of errors and replies, hence the test for 0.
    if (randrEvents_ != 0 &&
        (type == randrEvents_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEvents_ + XCB_RANDR_NOTIFY)) {
        // The screens are computed from the monitors, so both caches must go together.
        monitors_.reset();
        screens_.reset();
        return;
    }
    if (type != XCB_PROPERTY_NOTIFY) return;
    const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    auto& ewmh = x_.ewmh();
    // Monitors set by hand (xrandr --setmonitor) change without any RandR event, so
    // these changes of the desktop, which come soon after, make the monitors be read
    // again as well.
    if (e.window == x_.root() &&
        (e.atom == ewmh._NET_WORKAREA || e.atom == ewmh._NET_CLIENT_LIST || e.atom == ewmh._NET_CURRENT_DESKTOP)) {
        monitors_.reset();
        screens_.reset();
    }
}

// The reference points into the cache and is good only until an event resets it.
const std::vector<Rect>& X11Screens::monitors() {
    if (!monitors_) monitors_ = readMonitors();
    return *monitors_;
}

std::vector<Rect> X11Screens::readMonitors() {
    std::vector<Rect> result;
    if (!x_.isConnected()) return result;
    xcb_connection_t* c = x_.connection();
    // The 1 asks for active monitors only.
    XcbReply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x_.root(), 1), nullptr));
    x_.scheduleDispatch();
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
            const Rect r = rect(it.data->x, it.data->y, it.data->width, it.data->height);
            // The rest of the class takes the front element as the primary monitor. When the
            // server marks none as primary, the first one it reports plays that part.
            if (it.data->primary) result.insert(result.begin(), r);
            else result.push_back(r);
        }
    }
    if (result.empty()) {
        // No RandR: the root window is the one monitor.
        XcbReply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, xcb_get_geometry(c, x_.root()), nullptr));
        x_.scheduleDispatch();
        if (root) result.push_back(rect(0, 0, root->width, root->height));
    }
    return result;
}

// Gives one entry per monitor in the same order; mainScreen() relies on the matching indexes.
std::vector<ScreenInfo> X11Screens::readScreens(const std::vector<Rect>& monitors) {
    std::vector<ScreenInfo> result;
    if (monitors.empty()) return result;
    xcb_connection_t* c = x_.connection();
    auto& ewmh = x_.ewmh();
    XcbReply<xcb_get_geometry_reply_t> rootGeometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, x_.root()), nullptr));
    const Size root = rootGeometry ? Size{double(rootGeometry->width), double(rootGeometry->height)} : Size{};

    // The panels' struts, all asked for in one round trip.
    std::vector<X11WorkArea::Strut> struts;
    if (const auto clients = ewmh_.clientList()) {
        std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
        cookies.reserve(clients->size());
        for (const xcb_window_t window : *clients)
            cookies.emplace_back(x_.requestProperty32(window, ewmh._NET_WM_STRUT_PARTIAL),
                                 x_.requestProperty32(window, ewmh._NET_WM_STRUT));
        for (const auto& [partialCookie, plainCookie] : cookies) {
            // Both replies are collected even when the first would do, because a reply nobody
            // fetches stays queued in xcb.
            const auto partial = x_.property32Reply(partialCookie);
            const auto plain = x_.property32Reply(plainCookie);
            if (auto s = X11WorkArea::strut(partial.value_or(std::vector<std::uint32_t>{}),
                                            plain.value_or(std::vector<std::uint32_t>{}), root))
                struts.push_back(*s);
        }
    }
    // The window manager's work area of the current desktop, for when no panel says more.
    std::optional<Rect> workArea;
    const auto desktop = x_.property32(x_.root(), ewmh._NET_CURRENT_DESKTOP);
    const auto areas = x_.property32(x_.root(), ewmh._NET_WORKAREA);
    // The work area property holds four numbers per desktop: desktop 2 uses items 8 to 11, so at
    // least 12 must be there. An unknown current desktop counts as the first.
    const std::size_t index = desktop && !desktop->empty() ? (*desktop)[0] : 0;
    if (areas && areas->size() >= 4 * (index + 1))
        workArea = rect((*areas)[4 * index], (*areas)[4 * index + 1], (*areas)[4 * index + 2], (*areas)[4 * index + 3]);

    const Rect primary = monitors.front();
    for (const Rect& monitor : monitors)
        result.push_back({toScreen(monitor, primary),
                          toScreen(X11WorkArea::visibleFrame(monitor, struts, root, workArea), primary)});
    return result;
}

std::vector<ScreenInfo> X11Screens::screens() {
    if (!screens_) screens_ = readScreens(monitors());
    return *screens_;
}

std::optional<ScreenInfo> X11Screens::mainScreen() {
    const auto& all = monitors();
    if (all.empty()) return std::nullopt;
    const auto infos = screens();
    const xcb_window_t active = ewmh_.activeWindow();
    if (active != XCB_NONE) {
        if (const auto frame = ewmh_.frame(active)) {
            // The window's centre decides, in root coordinates. The far edges are excluded, so a
            // centre at x = 1920 between two 1920-wide monitors belongs to the right one alone.
            const double cx = frame->origin.x + frame->size.width / 2;
            const double cy = frame->origin.y + frame->size.height / 2;
            for (std::size_t i = 0; i < all.size() && i < infos.size(); ++i) {
                const Rect& m = all[i];
                if (m.origin.x <= cx && cx < m.origin.x + m.size.width && m.origin.y <= cy &&
                    cy < m.origin.y + m.size.height)
                    return infos[i];
            }
        }
    }
    // No active window, no frame for it, or a centre outside every monitor: the primary is the
    // answer.
    return infos.front();
}

Rect X11Screens::primaryRootFrame() {
    const auto& all = monitors();
    return all.empty() ? Rect{} : all.front();
}

}  // namespace qv
