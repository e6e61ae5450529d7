/*
 * Maps window corners to and from their stored text, and picks the corner a point lies closest to
 * by halving the rectangle each way.
 */
#include "core/tags/WindowOverlayCorner.h"

#include "core/tags/RectMath.h"

namespace qv {

namespace WindowOverlayCorners {

bool isTop(WindowOverlayCorner corner) {
    return corner == WindowOverlayCorner::topLeft || corner == WindowOverlayCorner::topRight;
}

bool isLeft(WindowOverlayCorner corner) {
    return corner == WindowOverlayCorner::topLeft || corner == WindowOverlayCorner::bottomLeft;
}

// In a 100 by 60 rectangle at the origin, (50, 31) gives topRight, while (49, 30) gives
// bottomLeft.
WindowOverlayCorner nearest(Point point, const Rect& rect) {
    const bool right = point.x >= midX(rect);
    const bool top = point.y > midY(rect);
    if (top) return right ? WindowOverlayCorner::topRight : WindowOverlayCorner::topLeft;
    return right ? WindowOverlayCorner::bottomRight : WindowOverlayCorner::bottomLeft;
}

}  // namespace WindowOverlayCorners

std::string toString(WindowOverlayCorner corner) {
    switch (corner) {
    case WindowOverlayCorner::topLeft: return "topLeft";
    case WindowOverlayCorner::topRight: return "topRight";
    case WindowOverlayCorner::bottomLeft: return "bottomLeft";
    case WindowOverlayCorner::bottomRight: return "bottomRight";
    }
    // Reached only by a value outside the four enumerators, such as a cast integer.
    return "topRight";
}

// Compares with toString's own output, so both directions share one spelling; "topright" matches
// nothing.
std::optional<WindowOverlayCorner> windowOverlayCorner(std::string_view text) {
    for (const auto corner : {WindowOverlayCorner::topLeft, WindowOverlayCorner::topRight,
                              WindowOverlayCorner::bottomLeft, WindowOverlayCorner::bottomRight})
        if (text == toString(corner)) return corner;
    return std::nullopt;
}

}  // namespace qv
