#pragma once

#include <optional>
#include <vector>

#include "linux/x11/EwmhWindows.h"
#include "linux/x11/XcbConnection.h"
#include "platform/Screens.h"

namespace qv {

// The monitors as RandR reports them, each with the part that panels leave free.
// Screen coordinates: origin at the bottom-left corner of the primary monitor,
// y growing upward.
class X11Screens : public Screens {
public:
    // The connection must outlive this object.
    explicit X11Screens(XcbConnection& connection) : x_(connection), ewmh_(connection) {}

    std::vector<ScreenInfo> screens() override;
    // The monitor that holds the active window, else the primary one.
    std::optional<ScreenInfo> mainScreen() override;

    // The primary monitor in root coordinates. Window-list and accessibility
    // coordinates have their origin at its top-left corner.
    Rect primaryRootFrame();

    // Turns a rectangle in root coordinates into screen coordinates, and back.
    static Rect toScreen(const Rect& root, const Rect& primaryRoot);
    static Rect toRoot(const Rect& screen, const Rect& primaryRoot);

private:
    // Root coordinates, the primary monitor first.
    std::vector<Rect> monitors();
    std::vector<ScreenInfo> screensFrom(const std::vector<Rect>& monitors);

    XcbConnection& x_;
    EwmhWindows ewmh_;
};

}  // namespace qv
