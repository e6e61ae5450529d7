#pragma once

#include "platform/Color.h"

namespace qv {

// An image described by what it shows; backends draw it.
struct ImageDescription {
    enum class Kind { dot, menuBarIcon };
    Kind kind = Kind::dot;
    // Edge length in points.
    double pointSize = 10;
    // The dot's fill colour (unused for the icon).
    Color color;
    // Template images are monochrome shapes that the backend colours to suit.
    bool isTemplate = false;
    friend bool operator==(const ImageDescription&, const ImageDescription&) = default;
};

}  // namespace qv
