#pragma once

#include "platform/Geometry.h"

namespace qv {

// Where the agent's own menu opens when a tray host asks the item to show it at a point (the
// icon, or the click on it). Qt's own placement opens a menu at the point and flips it upwards
// at a bottom panel, so that its last row ("Quit quillvesper") lies over the icon, and the click
// that was meant to close the menu chooses that row. Here the menu goes beside the panel: on the
// icon's side away from the screen edge the panel sits on, never over the point.
//
// Coordinates are the desktop's own: origin top-left, y growing downward. `screen` is the
// monitor holding the point, `available` its part not taken by panels.
namespace MenuPlacement {

// The panel's edge: the side of `available` the point lies beyond, else the screen edge
// nearest to the point (a panel that reserves no room).
enum class Edge { top, bottom, left, right };
Edge panelEdge(Point at, const Rect& screen, const Rect& available);

// The menu's top-left corner.
Point besidePanel(Point at, Size menu, const Rect& screen, const Rect& available);

}  // namespace MenuPlacement

}  // namespace qv
