#include "ui/common/ImagePainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "core/menubar/MenuBarIcon.h"

namespace qv {

namespace {

// The icon's geometry has its origin at the bottom-left, y up; Qt's is top-left, y down.
QPointF toTarget(const Point& point, const QRectF& target, double size) {
    // With a target at (0, 0) and size 18, the point (4, 3) lands at (4, 15).
    return {target.left() + point.x, target.top() + (size - point.y)};
}

// A ring between two concentric circles.
QPainterPath ring(const QRectF& outer, qreal width) {
    QPainterPath path;
    // Odd-even filling leaves the area inside the smaller ellipse empty, because it lies within
    // both ellipses.
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(outer);
    path.addEllipse(outer.adjusted(width, width, -width, -width));
    return path;
}

void paintDot(QPainter& painter, const QRectF& target, const QColor& color, qreal minimumStroke) {
    const qreal rim = target.width() * ImagePainter::dotRimFraction;
    // Thinner than half a pixel the light ring only muddies the colour of a tiny dot.
    const qreal pixel = 1 / std::max<qreal>(painter.deviceTransform().m11(), 1e-6);
    // The pixel is in painter units, and its lower bound on the scale keeps the division finite.
    // At scale 1 a dot 4 wide has a rim of 0.4, below 0.5, and loses its light ring; at scale 2
    // the limit is 0.25 and the ring stays.
    const qreal lightRim = rim >= pixel / 2 ? rim : 0;
    if (lightRim > 0) painter.fillPath(ring(target, lightRim), ImagePainter::dotOuterRim());
    // Without a light ring this equals the target, so the dark ring moves out to the edge.
    const QRectF inner = target.adjusted(lightRim, lightRim, -lightRim, -lightRim);
    // The dark ring is what parts the dot from a light background: kept solid when small.
    const qreal darkRim = std::max(rim, minimumStroke);
    painter.fillPath(ring(inner, darkRim), ImagePainter::dotInnerRim());
    // The fill leaves the background showing through where the colour is faded.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(inner.adjusted(darkRim, darkRim, -darkRim, -darkRim));
}

void paintMenuBarIcon(QPainter& painter, const QRectF& target, const QColor& color, qreal minimumStroke) {
    const double size = target.width();
    const MenuBarIconGeometry geometry = MenuBarIcon::geometry(size);

    QPainterPath rays;
    // Each ray is its own subpath, so one stroke draws them all without joining them.
    for (const auto& ray : geometry.rays) {
        rays.moveTo(toTarget(ray.start, target, size));
        rays.lineTo(toTarget(ray.end, target, size));
    }
    QPen pen(color, std::max(geometry.lineWidth, minimumStroke), Qt::SolidLine, geometry.roundCaps ? Qt::RoundCap : Qt::FlatCap,
             Qt::MiterJoin);
    painter.strokePath(rays, pen);

    QPolygonF base;
    for (const auto& point : geometry.base) base << toTarget(point, target, size);
    QPainterPath basePath;
    basePath.addPolygon(base);
    basePath.closeSubpath();
    painter.fillPath(basePath, color);
}

}  // namespace

QColor ImagePainter::toQColor(const Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QColor ImagePainter::templateColor(bool darkBackground) {
    return darkBackground ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1e, 0x1e, 0x1e);
}

void ImagePainter::paint(QPainter& painter, const QRectF& target, const ImageDescription& image,
                         const QColor& templateColor, qreal minimumStroke) {
    // Keeps the antialiasing, pen and brush set while painting from leaking into the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = image.isTemplate ? templateColor : toQColor(image.color);
    switch (image.kind) {
    case ImageDescription::Kind::dot:
        paintDot(painter, target, color, minimumStroke);
        break;
    case ImageDescription::Kind::menuBarIcon:
        paintMenuBarIcon(painter, target, color, minimumStroke);
        break;
    }
    painter.restore();
}

QPixmap ImagePainter::pixmap(const ImageDescription& image, qreal devicePixelRatio,
                             const QColor& templateColor) {
    const int edge = static_cast<int>(std::ceil(image.pointSize * devicePixelRatio));
    QPixmap result(edge, edge);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, QRectF(0, 0, image.pointSize, image.pointSize), image, templateColor);
    painter.end();
    // A painted pixmap keeps its paint engine, with the rasteriser's buffers, for as long as it
    // lives, and callers keep these pixmaps (the menu's icons for the agent's life): hand out a
    // copy of the pixels alone, so the engine goes with this one.
    return result.copy();
}

QIcon ImagePainter::icon(const ImageDescription& image, const QColor& templateColor) {
    QIcon result;
    result.addPixmap(pixmap(image, 1, templateColor));
    result.addPixmap(pixmap(image, 2, templateColor));
    return result;
}

}  // namespace qv
