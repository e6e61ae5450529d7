#pragma once

#include <map>

#include "linux/x11/EwmhWindows.h"
#include "linux/x11/X11Screens.h"
#include "linux/x11/XcbConnection.h"
#include "platform/WindowList.h"

namespace qv {

// The on-screen windows from _NET_CLIENT_LIST_STACKING, front to back, each with the
// whole frame the window manager drew around it. A window whose frame is unmapped
// (minimized, on another desktop, withdrawn) is not on screen; desktop windows are
// left out. Layers: 0 for normal windows, 3 for windows kept above and notifications,
// 20 for docks and panels.
//
// A listing runs on every move of a tagged window, so it is kept cheap: what does not
// change in a window's life (its process, its type, the frame window the manager put
// it in) is read once, and the rest, three requests a window, goes out in one batch.
class X11WindowList : public WindowList {
public:
    static constexpr int aboveLayer = 3;
    static constexpr int dockLayer = 20;

    // Both must outlive this object.
    X11WindowList(XcbConnection& connection, X11Screens& screens)
        : x_(connection), ewmh_(connection), screens_(screens) {}

    std::optional<std::vector<WindowListEntry>> onScreenWindows() override;

private:
    struct Known {
        std::optional<Pid> pid;
        xcb_atom_t type = XCB_NONE;
        xcb_window_t frame = XCB_NONE;
    };
    // Reads what is not known yet of the given windows, all in one batch.
    void learn(const std::vector<xcb_window_t>& windows);

    XcbConnection& x_;
    EwmhWindows ewmh_;
    X11Screens& screens_;
    std::map<xcb_window_t, Known> known_;
};

}  // namespace qv
