#include "ui/common/ImagePainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

#include "core/menubar/MenuBarIcon.h"

namespace qv {

namespace {

// The icon's geometry has its origin at the bottom-left, y up; Qt's is top-left, y down.
QPointF toTarget(const Point& point, const QRectF& target, double size) {
    return {target.left() + point.x, target.top() + (size - point.y)};
}

void paintMenuBarIcon(QPainter& painter, const QRectF& target, const QColor& color) {
    const double size = target.width();
    const MenuBarIconGeometry geometry = MenuBarIcon::geometry(size);

    QPainterPath rays;
    for (const auto& ray : geometry.rays) {
        rays.moveTo(toTarget(ray.start, target, size));
        rays.lineTo(toTarget(ray.end, target, size));
    }
    QPen pen(color, geometry.lineWidth, Qt::SolidLine, geometry.roundCaps ? Qt::RoundCap : Qt::FlatCap,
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
                         const QColor& templateColor) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = image.isTemplate ? templateColor : toQColor(image.color);
    switch (image.kind) {
    case ImageDescription::Kind::dot:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(target);
        break;
    case ImageDescription::Kind::menuBarIcon:
        paintMenuBarIcon(painter, target, color);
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
    return result;
}

QIcon ImagePainter::icon(const ImageDescription& image, const QColor& templateColor) {
    QIcon result;
    result.addPixmap(pixmap(image, 1, templateColor));
    result.addPixmap(pixmap(image, 2, templateColor));
    return result;
}

}  // namespace qv
