#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Accessibility.h"

namespace qv {

class XcbConnection;

// Sets the icon other programs' windows show with (_NET_WM_ICON), for taskbars that draw a
// window's own icon (IceWM's, Xfce's tasklist) rather than its desktop entry's. Chromium sets its
// windows' icon once, when it maps them, so an icon set after that stays.
class X11WindowIcons {
public:
    explicit X11WindowIcons(XcbConnection& connection) : x_(connection) {}

    // Replaces the window's icon with `icon` (_NET_WM_ICON's form: width, height and that many
    // ARGB pixels, for each size) unless it already is that, when the window's class (WM_CLASS)
    // is `windowClass`: a window of another identity (a copy started otherwise) keeps its own.
    // False when the icon was not set: the window is gone, of another class, or no X server.
    bool setIcon(WindowRef window, const std::string& windowClass, const std::vector<std::uint32_t>& icon);

private:
    XcbConnection& x_;
};

}  // namespace qv
