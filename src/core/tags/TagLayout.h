#pragma once

#include <optional>
#include <vector>

#include "core/tags/CaptionButtons.h"
#include "core/tags/WindowOverlayPlacement.h"
#include "core/tags/WindowOverlayStyle.h"
#include "platform/Accessibility.h"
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

// What is seen of a window: its bounds less the margin it draws around itself (its own
// shadow). Top-left origin, y growing downward.
Rect seenPart(const Rect& bounds, const Insets& ownMargin);

// Whether the window draws its own title bar, and with it its own buttons: it says it
// draws its own frame, or asks the window manager for none.
bool drawsOwnTitleBar(const WindowFraming& framing);

// The tag's frame, screen coordinates: anchored at the placement's corner with
// the insets clamped into the window, then kept inside the visible frame (or
// inside the part of it that the window covers). With buttons (the window draws its own
// title bar) a tag that would lie on them is laid clear of them: beside them in the title
// bar, or below the title bar where beside them there is no room or the chip runs down the
// side edge. A tag elsewhere keeps its place.
Rect frame(const Rect& window, const Rect& visibleFrame, const WindowOverlayPlacement& placement, Size tag,
           const std::optional<CaptionButtons>& buttons = std::nullopt);

// Walks the on-screen windows front to back: a window of pid touching the tag
// shows it; the agent's own windows and windows on other layers are passed
// over; a normal window touching the tag hides it. No decision hides it; no
// list at all shows it. A window touches the tag with what is seen of it, its own
// shadow left out. tag is in window-list coordinates.
bool isShown(const std::optional<std::vector<WindowListEntry>>& windows, const Rect& tag, Pid pid, Pid agentPid);

// The placement a dropped tag asks for: nearest corner of its centre, vertical
// when nearer a side edge than the top or bottom (chips only), insets measured
// from the panel as dropped, negative ones as 0. Screen coordinates.
WindowOverlayPlacement dropped(const Rect& window, const Rect& panel, WindowOverlayStyle style);

}  // namespace TagLayout

}  // namespace qv
