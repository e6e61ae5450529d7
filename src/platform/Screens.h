#pragma once

#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace qv {

// One display. Screen coordinates: origin at the bottom-left corner of the
// primary display, y growing upward.
struct ScreenInfo {
    Rect frame;
    // The part that panels, docks and the menu bar leave free.
    Rect visibleFrame;
    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

class Screens {
public:
    virtual ~Screens() = default;
    // Every display, the primary first.
    virtual std::vector<ScreenInfo> screens() = 0;
    // The display that holds the window with keyboard focus, if any.
    virtual std::optional<ScreenInfo> mainScreen() = 0;
};

}  // namespace qv
