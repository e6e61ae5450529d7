#pragma once

#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Pid.h"

namespace qv {

// One on-screen window as the window server lists it. Any field may be missing
// when it could not be read.
struct WindowListEntry {
    std::optional<Pid> ownerPid;
    // Top-left origin of the primary display, y growing downward.
    std::optional<Rect> bounds;
    // 0 for normal windows; above 0 for docks, panels and windows kept above.
    std::optional<int> layer;
    friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

// The windows that are on screen now, without desktop elements.
class WindowList {
public:
    virtual ~WindowList() = default;
    // Front to back; absent when the list cannot be read.
    virtual std::optional<std::vector<WindowListEntry>> onScreenWindows() = 0;
};

}  // namespace qv
