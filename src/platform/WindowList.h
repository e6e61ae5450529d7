#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Pid.h"
#include "platform/Workspace.h"

namespace qv {

// One on-screen window as the window server lists it. Any field may be missing
// when it could not be read.
struct WindowListEntry {
    std::optional<Pid> ownerPid;
    // Top-left origin of the primary display, y growing downward.
    std::optional<Rect> bounds;
    // 0 for normal windows; above 0 for docks, panels and windows kept above.
    std::optional<int> layer;
    // The margin the window draws around what is seen of it (its own shadow): the bounds
    // less this margin are what covers other windows.
    Insets ownMargin;
    friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

// A change of the on-screen windows that may cover or uncover something: a window came,
// went, moved, was raised or lowered, or changed its state.
struct WindowListChange {
    // Where the change happened, in window-list coordinates: the union of the window's
    // bounds before and after.
    Rect area;
    // A window joined the list of managed windows (a new or a mapped-again window).
    bool windowAppeared = false;
    // The process the window belongs to, when known.
    std::optional<Pid> ownerPid;
};

// The windows that are on screen now, without desktop elements.
class WindowList {
public:
    using ChangeObserver = std::function<void(const WindowListChange&)>;

    virtual ~WindowList() = default;
    // Front to back; absent when the list cannot be read.
    virtual std::optional<std::vector<WindowListEntry>> onScreenWindows() = 0;
    // Observers are called on the main thread, once for each change, as it arrives.
    virtual ObserverToken addChangeObserver(ChangeObserver observer) = 0;
    virtual void removeChangeObserver(ObserverToken token) = 0;
};

}  // namespace qv
