/*
 * Scales the icon's 100-unit design to a requested edge length and flips it into image coordinates
 * with y growing upwards. Points and line width share one scale, so proportions hold at any size;
 * image() carries no shapes, only the kind, size and template flag.
 */
#include "core/menubar/MenuBarIcon.h"

namespace qv::MenuBarIcon {

Point toImage(Point design, double size) {
    // Translate by (0, size), then scale by (size / 100, -size / 100).
    const double scale = size / designSize;
    // At size 18 the scale is 0.18, so the ray centre (50, 28) lands at (9, 12.96).
    return {design.x * scale, size - design.y * scale};
}

MenuBarIconGeometry geometry(double pointSize) {
    MenuBarIconGeometry result;
    result.size = pointSize;
    const Point centre = toImage(designRayCentre, pointSize);
    for (std::size_t i = 0; i < designRayEnds.size(); ++i)
        result.rays[i] = {centre, toImage(designRayEnds[i], pointSize)};
    result.lineWidth = designLineWidth * pointSize / designSize;
    result.roundCaps = true;
    for (std::size_t i = 0; i < designBase.size(); ++i) result.base[i] = toImage(designBase[i], pointSize);
    return result;
}

ImageDescription image(double pointSize) {
    ImageDescription result;
    result.kind = ImageDescription::Kind::menuBarIcon;
    result.pointSize = pointSize;
    result.isTemplate = true;
    return result;
}

}  // namespace qv::MenuBarIcon
