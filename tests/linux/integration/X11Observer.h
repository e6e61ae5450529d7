#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qv::test {

// An X11 client of the test's own, separate from the agent's connection: it reads what the
// window manager says about windows, and asks it for what a user would do by hand.
class X11Observer {
public:
    X11Observer();
    ~X11Observer();
    X11Observer(const X11Observer&) = delete;
    X11Observer& operator=(const X11Observer&) = delete;

    bool isConnected() const;

    xcb_window_t activeWindow();
    // _NET_CLIENT_LIST_STACKING, bottom first.
    std::vector<xcb_window_t> stacking();
    std::vector<xcb_window_t> clientList();
    // _NET_WM_STATE_HIDDEN is set.
    bool isHidden(xcb_window_t window);
    // ICCCM WM_STATE: 1 normal, 3 iconic; absent when not set.
    std::optional<std::uint32_t> wmState(xcb_window_t window);
    bool isViewable(xcb_window_t window);

    // The user minimizes the window (the ICCCM iconify request).
    void minimize(xcb_window_t window);
    // The user clicks the window (a pager's activation request).
    void activate(xcb_window_t window);

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t wmState_ = XCB_NONE;
    xcb_atom_t wmChangeState_ = XCB_NONE;
};

}  // namespace qv::test
