#pragma once

#include <algorithm>
#include <optional>

#include "platform/Geometry.h"

namespace qv {

// The min/mid/max accessors and the two tests the tag layout needs. A rectangle
// here always has a non-negative size.
inline double minX(const Rect& r) { return r.origin.x; }
inline double minY(const Rect& r) { return r.origin.y; }
inline double maxX(const Rect& r) { return r.origin.x + r.size.width; }
inline double maxY(const Rect& r) { return r.origin.y + r.size.height; }
inline double midX(const Rect& r) { return r.origin.x + r.size.width / 2; }
inline double midY(const Rect& r) { return r.origin.y + r.size.height / 2; }

inline Rect makeRect(double x, double y, double width, double height) { return Rect{{x, y}, {width, height}}; }

// The common part of two rectangles; nothing when they do not overlap in an area.
inline std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(minX(a), minX(b));
    const double y0 = std::max(minY(a), minY(b));
    const double x1 = std::min(maxX(a), maxX(b));
    const double y1 = std::min(maxY(a), maxY(b));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return makeRect(x0, y0, x1 - x0, y1 - y0);
}

inline bool intersects(const Rect& a, const Rect& b) { return intersection(a, b).has_value(); }

}  // namespace qv
