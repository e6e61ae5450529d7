#include "core/menubar/MenuPlacement.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qv::MenuPlacement {

namespace {

double right(const Rect& r) { return r.origin.x + r.size.width; }
double bottom(const Rect& r) { return r.origin.y + r.size.height; }
bool contains(const Rect& r, Point p) {
    return p.x >= r.origin.x && p.x < right(r) && p.y >= r.origin.y && p.y < bottom(r);
}

// Keeps [start, start + length) on [lower, upper) where it fits; else at lower.
double fitted(double start, double length, double lower, double upper) {
    return std::max(lower, std::min(start, upper - length));
}

}  // namespace

Edge panelEdge(Point at, const Rect& screen, const Rect& available) {
    if (at.y < available.origin.y) return Edge::top;
    if (at.y >= bottom(available)) return Edge::bottom;
    if (at.x < available.origin.x) return Edge::left;
    if (at.x >= right(available)) return Edge::right;
    const double distances[] = {at.y - screen.origin.y, bottom(screen) - at.y, at.x - screen.origin.x,
                                right(screen) - at.x};
    const auto nearest = std::min_element(std::begin(distances), std::end(distances)) - std::begin(distances);
    return static_cast<Edge>(nearest);
}

Point besidePanel(Point at, Size menu, const Rect& screen, const Rect& available) {
    // A pixel of room, so that the point itself is never under the menu.
    constexpr double gap = 1;
    // A panel that reserves no room (waybar on sway, whose bar XWayland's clients cannot see)
    // is taken to reach twice as far from its edge as the point, as an icon sits midway across
    // its panel: the menu then clears the whole icon, not only the point.
    const bool reserved = !contains(available, at);
    const auto clearance = [&](double fromEdge) { return reserved ? gap : std::max(gap, fromEdge); };
    Point origin;
    switch (panelEdge(at, screen, available)) {
    case Edge::top:
        origin = {at.x, std::max(at.y + clearance(at.y - screen.origin.y), available.origin.y)};
        break;
    case Edge::bottom:
        origin = {at.x, std::min(at.y - clearance(bottom(screen) - at.y), bottom(available)) - menu.height};
        break;
    case Edge::left:
        origin = {std::max(at.x + clearance(at.x - screen.origin.x), available.origin.x), at.y};
        break;
    case Edge::right:
        origin = {std::min(at.x - clearance(right(screen) - at.x), right(available)) - menu.width, at.y};
        break;
    }
    // Along the panel the menu stays on the screen; across it, it keeps its side.
    const Edge edge = panelEdge(at, screen, available);
    if (edge == Edge::top || edge == Edge::bottom)
        origin.x = fitted(origin.x, menu.width, screen.origin.x, right(screen));
    else
        origin.y = fitted(origin.y, menu.height, screen.origin.y, bottom(screen));
    return {std::round(origin.x), std::round(origin.y)};
}

}  // namespace qv::MenuPlacement
