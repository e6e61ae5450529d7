#include "linux/x11/X11WorkArea.h"

#include <algorithm>
#include <cstdint>

namespace qv::X11WorkArea {

namespace {

double right(const Rect& r) { return r.origin.x + r.size.width; }
double bottom(const Rect& r) { return r.origin.y + r.size.height; }

// Crossed edges give a size of zero rather than a negative one, which visibleFrame reads as
// nothing left.
Rect fromEdges(double left, double top, double rightEdge, double bottomEdge) {
    return Rect{{left, top}, {std::max(0.0, rightEdge - left), std::max(0.0, bottomEdge - top)}};
}

// Whether the span [start, end] (inclusive, as struts give it) meets [lower, upper).
bool spans(double start, double end, double lower, double upper) { return start < upper && end >= lower; }

}  // namespace

std::optional<Strut> strut(const std::vector<std::uint32_t>& partial, const std::vector<std::uint32_t>& plain,
                           Size root) {
    if (partial.size() >= 12) {
        Strut s;
        // The pointers stand in the order of the property's values, so this list and the property
        // layout must stay in step.
        double* fields[] = {&s.left,      &s.right,     &s.top,         &s.bottom,    &s.leftStartY,   &s.leftEndY,
                            &s.rightStartY, &s.rightEndY, &s.topStartX, &s.topEndX, &s.bottomStartX, &s.bottomEndX};
        for (std::size_t i = 0; i < 12; ++i) *fields[i] = partial[i];
        return s;
    }
    if (plain.size() >= 4) {
        // Strut ends are inclusive: on a root 1920 wide, the full length runs from 0 to 1919.
        const double lastX = root.width - 1;
        const double lastY = root.height - 1;
        return Strut{double(plain[0]), double(plain[1]), double(plain[2]), double(plain[3]), 0, lastY, 0, lastY,
                     0, lastX, 0, lastX};
    }
    return std::nullopt;
}

Rect visibleFrame(const Rect& monitor, const std::vector<Strut>& struts, Size root,
                  const std::optional<Rect>& workArea) {
    double left = monitor.origin.x, top = monitor.origin.y, rightEdge = right(monitor), bottomEdge = bottom(monitor);
    if (struts.empty()) {
        if (!workArea) return monitor;
        const Rect r = fromEdges(std::max(left, workArea->origin.x), std::max(top, workArea->origin.y),
                                 std::min(rightEdge, right(*workArea)), std::min(bottomEdge, bottom(*workArea)));
        return r.size.width > 0 && r.size.height > 0 ? r : monitor;
    }
    // Struts on the same side do not add up; the one reaching furthest in decides.
    for (const Strut& s : struts) {
        // A strut counts for this monitor when it reaches past the monitor's edge on
        // its side, within the monitor's extent along that edge.
        if (s.left > monitor.origin.x && spans(s.leftStartY, s.leftEndY, monitor.origin.y, bottom(monitor)))
            left = std::max(left, s.left);
        // Right struts count back from the root's far edge: with a root 3840 wide and a strut of
        // 50 the limit is 3790, which cuts a monitor ending at 3840 but not one ending at 1920.
        // The test against zero keeps an absent strut from cutting a monitor that reaches past the
        // root.
        if (root.width - s.right < right(monitor) && s.right > 0 &&
            spans(s.rightStartY, s.rightEndY, monitor.origin.y, bottom(monitor)))
            rightEdge = std::min(rightEdge, root.width - s.right);
        if (s.top > monitor.origin.y && spans(s.topStartX, s.topEndX, monitor.origin.x, right(monitor)))
            top = std::max(top, s.top);
        if (root.height - s.bottom < bottom(monitor) && s.bottom > 0 &&
            spans(s.bottomStartX, s.bottomEndX, monitor.origin.x, right(monitor)))
            bottomEdge = std::min(bottomEdge, root.height - s.bottom);
    }
    const Rect r = fromEdges(left, top, rightEdge, bottomEdge);
    // A left strut of 1970 that serves a monitor starting at 1920 also passes the test for the one
    // from 0 to 1920 and would leave it no width; the whole monitor is returned then.
    return r.size.width > 0 && r.size.height > 0 ? r : monitor;
}

}  // namespace qv::X11WorkArea
