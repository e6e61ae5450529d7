#include "linux/x11/X11WindowList.h"

#include <algorithm>

#include "linux/x11/XcbReply.h"

namespace qv {

namespace {

bool contains(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

void X11WindowList::learn(const std::vector<xcb_window_t>& windows) {
    auto& ewmh = x_.ewmh();
    xcb_connection_t* c = x_.connection();
    struct Cookies {
        xcb_window_t window;
        xcb_get_property_cookie_t pid, type;
        xcb_query_tree_cookie_t tree;
    };
    std::vector<Cookies> cookies;
    for (const xcb_window_t window : windows)
        if (!known_.count(window))
            cookies.push_back({window, x_.requestProperty32(window, ewmh._NET_WM_PID),
                               x_.requestProperty32(window, ewmh._NET_WM_WINDOW_TYPE), xcb_query_tree(c, window)});
    for (const Cookies& k : cookies) {
        const auto pid = x_.property32Reply(k.pid);
        const auto type = x_.property32Reply(k.type);
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, k.tree, nullptr));
        if (!pid || !tree) continue;  // gone meanwhile
        Known known;
        if (!pid->empty() && (*pid)[0] != 0) known.pid = static_cast<Pid>((*pid)[0]);
        if (type && !type->empty()) known.type = type->front();
        // The frame is the ancestor that is a child of the root: the client itself
        // when the manager does not reparent, else a level or two up.
        known.frame = tree->parent == x_.root() ? k.window : ewmh_.topLevelAncestor(k.window).value_or(XCB_NONE);
        if (known.frame != XCB_NONE) known_[k.window] = known;
    }
}

std::optional<std::vector<WindowListEntry>> X11WindowList::onScreenWindows() {
    if (!x_.isConnected()) return std::nullopt;
    auto& ewmh = x_.ewmh();
    xcb_connection_t* c = x_.connection();
    const auto stacking = x_.property32(x_.root(), ewmh._NET_CLIENT_LIST_STACKING);
    if (!stacking) return std::nullopt;

    // Forget the windows that have gone, learn the new ones.
    std::erase_if(known_, [&](const auto& entry) { return !contains(*stacking, entry.first); });
    learn(*stacking);
    const Rect primary = screens_.primaryRootFrame();

    struct Cookies {
        const Known* known;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t state;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(stacking->size());
    for (const xcb_window_t window : *stacking) {
        const auto it = known_.find(window);
        if (it == known_.end()) continue;
        const xcb_window_t frame = it->second.frame;
        cookies.push_back({&it->second, xcb_get_window_attributes(c, frame), xcb_get_geometry(c, frame),
                           x_.requestProperty32(window, ewmh._NET_WM_STATE)});
    }

    std::vector<WindowListEntry> entries;
    std::vector<xcb_window_t> lost;
    for (const Cookies& k : cookies) {
        // Every reply is read, so none is left waiting in the connection.
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, k.attributes, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, k.geometry, nullptr));
        const auto state = x_.property32Reply(k.state);
        if (!attributes || !geometry) {
            // The frame has gone: the window is reframed or going; learn it afresh next time.
            for (const auto& [window, known] : known_)
                if (&known == k.known) lost.push_back(window);
            continue;
        }
        // The manager unmaps the frame of a window that is minimized or on another desktop.
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (state && contains(*state, ewmh._NET_WM_STATE_HIDDEN)) continue;
        if (k.known->type == ewmh._NET_WM_WINDOW_TYPE_DESKTOP) continue;

        WindowListEntry entry;
        entry.ownerPid = k.known->pid;
        const double border = geometry->border_width;
        entry.bounds = Rect{{geometry->x - primary.origin.x, geometry->y - primary.origin.y},
                            {geometry->width + 2 * border, geometry->height + 2 * border}};
        if (k.known->type == ewmh._NET_WM_WINDOW_TYPE_DOCK) entry.layer = dockLayer;
        else if ((state && contains(*state, ewmh._NET_WM_STATE_ABOVE)) ||
                 k.known->type == ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION)
            entry.layer = aboveLayer;
        else entry.layer = 0;
        entries.push_back(entry);
    }
    for (const xcb_window_t window : lost) known_.erase(window);
    std::reverse(entries.begin(), entries.end());
    return entries;
}

}  // namespace qv
