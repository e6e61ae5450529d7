#include "linux/x11/X11WindowList.h"
#include "linux/x11/XcbReply.h"


#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qv {

namespace {

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

bool contains(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

std::optional<std::vector<WindowListEntry>> X11WindowList::onScreenWindows() {
    if (!x_.isConnected()) return std::nullopt;
    auto& ewmh = x_.ewmh();
    xcb_connection_t* c = x_.connection();
    const auto stacking = x_.property32(x_.root(), ewmh._NET_CLIENT_LIST_STACKING);
    if (!stacking) return std::nullopt;
    const auto currentDesktop = x_.property32(x_.root(), ewmh._NET_CURRENT_DESKTOP);
    const Rect primary = screens_.primaryRootFrame();

    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t pid, desktop, state, type;
        EwmhWindows::FrameCookies frame;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(stacking->size());
    for (const xcb_window_t window : *stacking)
        cookies.push_back({xcb_get_window_attributes(c, window), x_.requestProperty32(window, ewmh._NET_WM_PID),
                           x_.requestProperty32(window, ewmh._NET_WM_DESKTOP),
                           x_.requestProperty32(window, ewmh._NET_WM_STATE),
                           x_.requestProperty32(window, ewmh._NET_WM_WINDOW_TYPE), ewmh_.requestFrame(window)});

    std::vector<WindowListEntry> entries;
    for (const Cookies& k : cookies) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, k.attributes, nullptr));
        const auto pid = x_.property32Reply(k.pid);
        const auto desktop = x_.property32Reply(k.desktop);
        const auto state = x_.property32Reply(k.state);
        const auto type = x_.property32Reply(k.type);
        const auto frame = ewmh_.frameReply(k.frame);
        // Every reply is read, so none is left waiting in the connection.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (state && contains(*state, ewmh._NET_WM_STATE_HIDDEN)) continue;
        if (desktop && !desktop->empty() && currentDesktop && !currentDesktop->empty() &&
            (*desktop)[0] != allDesktops && (*desktop)[0] != (*currentDesktop)[0])
            continue;
        const std::uint32_t kind = type && !type->empty() ? type->front() : XCB_NONE;
        if (kind == ewmh._NET_WM_WINDOW_TYPE_DESKTOP) continue;

        WindowListEntry entry;
        if (pid && !pid->empty() && (*pid)[0] != 0) entry.ownerPid = static_cast<Pid>((*pid)[0]);
        if (frame)
            entry.bounds = Rect{{frame->origin.x - primary.origin.x, frame->origin.y - primary.origin.y}, frame->size};
        if (kind == ewmh._NET_WM_WINDOW_TYPE_DOCK) entry.layer = dockLayer;
        else if ((state && contains(*state, ewmh._NET_WM_STATE_ABOVE)) || kind == ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION)
            entry.layer = aboveLayer;
        else entry.layer = 0;
        entries.push_back(entry);
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

}  // namespace qv
