#pragma once

#include <array>

#include "platform/Geometry.h"
#include "core/menubar/MenuBarIconGeometry.h"
#include "platform/Image.h"

namespace qv {

// The agent's own icon: a six-rayed burst above a base with a V-shaped notch.
// It is designed on a 100 x 100 square with a top-left origin, y growing downwards.
namespace MenuBarIcon {

inline constexpr double defaultPointSize = 18;
inline constexpr double designSize = 100;

inline constexpr Point designRayCentre{50, 28};
// End points in drawing order: angles 8 + 60k degrees (clockwise as seen), lengths
// 22 times 1.0, 0.88, 0.97, 0.86, 1.0 and 0.90.
inline constexpr std::array<Point, 6> designRayEnds{{
    {71.78589751231455, 31.06180822112144},
    {57.25238364853205, 45.950279424413004},
    {36.86178411655045, 44.81614948196744},
    {31.264128139409493, 25.366844929835562},
    {41.75865494484993, 7.601955199530678},
    {62.19009721144804, 12.397387078586908},
}};
inline constexpr double designLineWidth = 7.2;
inline constexpr std::array<Point, 9> designBase{{
    {15, 72},
    {27, 60},
    {40, 60},
    {50, 78},
    {60, 60},
    {73, 60},
    {85, 72},
    {85, 94},
    {15, 94},
}};

// A design point in the image coordinates of a square of edge `size`.
Point toImage(Point design, double size);

MenuBarIconGeometry geometry(double pointSize = defaultPointSize);

// A square template image of the given edge length.
ImageDescription image(double pointSize = defaultPointSize);

}  // namespace MenuBarIcon

}  // namespace qv
