#pragma once

#include <array>

#include "platform/Geometry.h"

namespace qv {

// The menu-bar icon as shapes in image coordinates: origin at the bottom-left of
// a square of edge `size`, y growing upwards. A backend strokes the rays and
// fills the base in one colour; the icon is a template, so that colour is
// whatever suits the bar.
struct MenuBarIconGeometry {
    struct Segment {
        Point start;
        Point end;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    double size = 0;
    // Six separate straight rays from one centre, stroked together.
    std::array<Segment, 6> rays{};
    double lineWidth = 0;
    // Semicircular ends that reach half the line width beyond each end point.
    bool roundCaps = true;
    // A closed polygon; the last point joins back to the first.
    std::array<Point, 9> base{};

    friend bool operator==(const MenuBarIconGeometry&, const MenuBarIconGeometry&) = default;
};

}  // namespace qv
