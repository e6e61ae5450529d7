#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace qv {

// The part of each monitor that panels leave free, from the panels' struts. All
// rectangles are in root coordinates (origin top-left of the root window, y down).
namespace X11WorkArea {

// One panel's reservation, as _NET_WM_STRUT_PARTIAL gives it (a _NET_WM_STRUT of four
// values reserves the whole length of each edge). Each width counts from the edge of
// the root window.
struct Strut {
    double left = 0, right = 0, top = 0, bottom = 0;
    double leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    double topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
};

// Reads the property's values; none when there are too few of them.
std::optional<Strut> strut(const std::vector<std::uint32_t>& partial, const std::vector<std::uint32_t>& plain,
                           Size root);

// The monitor less every strut that reaches into it from one of its edges. Without
// any strut the window manager's own work area, where it covers part of the monitor,
// decides instead.
Rect visibleFrame(const Rect& monitor, const std::vector<Strut>& struts, Size root,
                  const std::optional<Rect>& workArea);

}  // namespace X11WorkArea

}  // namespace qv
