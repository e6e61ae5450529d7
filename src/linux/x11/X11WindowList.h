#pragma once

#include "linux/x11/EwmhWindows.h"
#include "linux/x11/X11Screens.h"
#include "linux/x11/XcbConnection.h"
#include "platform/WindowList.h"

namespace qv {

// The on-screen windows from _NET_CLIENT_LIST_STACKING, front to back, with their
// whole frames. Windows that are unmapped, minimized or on another desktop are not
// on screen; desktop windows are left out. Layers: 0 for normal windows, 3 for
// windows kept above and notifications, 20 for docks and panels. All requests of
// one listing go out together, so it costs a few round trips whatever the count.
class X11WindowList : public WindowList {
public:
    static constexpr int aboveLayer = 3;
    static constexpr int dockLayer = 20;

    // Both must outlive this object.
    X11WindowList(XcbConnection& connection, X11Screens& screens)
        : x_(connection), ewmh_(connection), screens_(screens) {}

    std::optional<std::vector<WindowListEntry>> onScreenWindows() override;

private:
    XcbConnection& x_;
    EwmhWindows ewmh_;
    X11Screens& screens_;
};

}  // namespace qv
