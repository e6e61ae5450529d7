#pragma once

#include <algorithm>

namespace qv {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Distances inwards from the four edges of a rectangle.
struct Insets {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    friend bool operator==(const Insets&, const Insets&) = default;
};

// Bounds a value to the closed range [lower, upper].
template <typename T>
constexpr T clamped(T value, T lower, T upper) {
    return std::min(std::max(value, lower), upper);
}

}  // namespace qv
