#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Pid.h"
#include "platform/Workspace.h"

namespace qv {

// An opaque handle to one window of an application.
using WindowRef = std::uint64_t;

// How a window is framed, as the window itself declares it.
struct WindowFraming {
    // The margin the window draws around what is seen of it (its own shadow, a resize
    // border), when it says it draws one; what is seen is the window less this margin.
    std::optional<Insets> ownMargin;
    // The window asks the window manager for no title bar and no border: it draws its own.
    bool asksForNoDecorations = false;
    friend bool operator==(const WindowFraming&, const WindowFraming&) = default;
};

enum class WindowEvent { moved, resized, destroyed, minimized, restored };

// Window access for other applications' windows. Coordinates are top-left
// origin of the primary display, y growing downwards.
class Accessibility {
public:
    using WindowObserver = std::function<void(WindowEvent)>;

    virtual ~Accessibility() = default;

    virtual bool isProcessTrusted() const = 0;
    // Asks for trust, letting the system prompt the user; returns the current answer.
    virtual bool requestTrustWithPrompt() = 0;

    // The windows of the application with this pid, main window first; absent
    // when the list cannot be read.
    virtual std::optional<std::vector<WindowRef>> windows(Pid pid) = 0;

    // Position and size of the window: all of it that the application draws.
    virtual std::optional<Point> position(WindowRef window) = 0;
    virtual std::optional<Size> size(WindowRef window) = 0;
    // Nothing declared when the window cannot be read. A change is reported as a move.
    virtual WindowFraming framing(WindowRef window) = 0;
    virtual std::optional<bool> isMinimized(WindowRef window) = 0;
    virtual bool setMinimized(WindowRef window, bool minimized) = 0;
    virtual bool raise(WindowRef window) = 0;

    // Observers are called on the main thread.
    virtual ObserverToken addWindowObserver(Pid pid, WindowRef window, WindowObserver observer) = 0;
    virtual void removeWindowObserver(ObserverToken token) = 0;
};

}  // namespace qv
