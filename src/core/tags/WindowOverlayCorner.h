#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Geometry.h"

namespace qv {

// The window corner a tag is anchored to.
enum class WindowOverlayCorner { topLeft, topRight, bottomLeft, bottomRight };

namespace WindowOverlayCorners {

bool isTop(WindowOverlayCorner corner);
bool isLeft(WindowOverlayCorner corner);

// Screen coordinates, y growing upward: right when the point is at or right of
// the rectangle's horizontal centre, top only when it is strictly above its
// vertical centre. The centre itself is therefore bottomRight.
WindowOverlayCorner nearest(Point point, const Rect& rect);

}  // namespace WindowOverlayCorners

// "topLeft", "topRight", "bottomLeft", "bottomRight".
std::string toString(WindowOverlayCorner corner);
// Exactly one of the four text forms, else nothing.
std::optional<WindowOverlayCorner> windowOverlayCorner(std::string_view text);

}  // namespace qv
