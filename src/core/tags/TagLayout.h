#pragma once

#include <optional>
#include <vector>

#include "core/tags/WindowOverlayPlacement.h"
#include "core/tags/WindowOverlayStyle.h"
#include "platform/Geometry.h"
#include "platform/Pid.h"
#include "platform/Screens.h"
#include "platform/WindowList.h"

namespace qv {

// The arithmetic of placing a tag on its window, free of any state.
namespace TagLayout {

// Dot 11 x 11; chip length x 13, or 13 x length when vertical.
Size tagSize(WindowOverlayStyle style, bool isVertical, double chipLength);

// Turns a rectangle between the two coordinate systems (top-left origin y down,
// bottom-left origin y up); primaryTop is the top edge of the primary display.
// The same formula serves both directions.
Rect flipped(const Rect& rect, double primaryTop);

// The first screen whose frame holds the rectangle's centre, else the first whose
// frame spans its horizontal centre, else the main screen.
std::optional<ScreenInfo> screenContaining(const Rect& rect, const std::vector<ScreenInfo>& screens,
                                           const std::optional<ScreenInfo>& mainScreen);

// The tag's frame, screen coordinates: anchored at the placement's corner with
// the insets clamped into the window, then kept inside the visible frame (or
// inside the part of it that the window covers).
Rect frame(const Rect& window, const Rect& visibleFrame, const WindowOverlayPlacement& placement, Size tag);

// Walks the on-screen windows front to back: a window of pid touching the tag
// shows it; the agent's own windows and windows on other layers are passed
// over; a normal window touching the tag hides it. No decision hides it; no
// list at all shows it. tag is in window-list coordinates.
bool isShown(const std::optional<std::vector<WindowListEntry>>& windows, const Rect& tag, Pid pid, Pid agentPid);

// The placement a dropped tag asks for: nearest corner of its centre, vertical
// when nearer a side edge than the top or bottom (chips only), insets measured
// from the panel as dropped, negative ones as 0. Screen coordinates.
WindowOverlayPlacement dropped(const Rect& window, const Rect& panel, WindowOverlayStyle style);

}  // namespace TagLayout

}  // namespace qv
