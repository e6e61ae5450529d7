#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "linux/x11/EwmhWindows.h"
#include "linux/x11/XcbConnection.h"
#include "platform/Screens.h"

namespace qv {

// The monitors as RandR reports them, each with the part that panels leave free.
// Screen coordinates: origin at the bottom-left corner of the primary monitor,
// y growing upward.
//
// Every layout of a tag asks for the screens, so they are read once and kept until
// RandR reports a change of the monitors or the window manager says the desktop
// changed: a new work area (which it works out again whenever a panel's strut
// changes), client list or current desktop.
class X11Screens : public Screens {
public:
    // The connection must outlive this object.
    explicit X11Screens(XcbConnection& connection);
    ~X11Screens() override;
    X11Screens(const X11Screens&) = delete;
    X11Screens& operator=(const X11Screens&) = delete;

    std::vector<ScreenInfo> screens() override;
    // The monitor that holds the active window, else the primary one.
    std::optional<ScreenInfo> mainScreen() override;

    // The primary monitor in root coordinates. Window-list and accessibility
    // coordinates have their origin at its top-left corner.
    Rect primaryRootFrame();

    // Turns a rectangle in root coordinates into screen coordinates.
    static Rect toScreen(const Rect& root, const Rect& primaryRoot);

private:
    void handleEvent(const xcb_generic_event_t& event);
    // Root coordinates, the primary monitor first.
    const std::vector<Rect>& monitors();
    std::vector<Rect> readMonitors();
    std::vector<ScreenInfo> readScreens(const std::vector<Rect>& monitors);

    XcbConnection& x_;
    EwmhWindows ewmh_;
    XcbConnection::HandlerToken handler_ = 0;
    std::uint8_t randrEvents_ = 0;  // the first event number of RandR; 0 without it
    std::optional<std::vector<Rect>> monitors_;
    std::optional<std::vector<ScreenInfo>> screens_;
};

}  // namespace qv
