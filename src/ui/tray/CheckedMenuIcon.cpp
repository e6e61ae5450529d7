#include "ui/tray/CheckedMenuIcon.h"

#include <QPen>
#include <QPointF>

#include "core/profiles/ProfileColor.h"
#include "ui/common/ImagePainter.h"

namespace qv {

namespace {

// The tick's box inside the icon: the middle of the dot's colour, reaching onto its rim.
constexpr qreal tickInset = 0.25;
constexpr qreal tickStroke = 1.75;

}  // namespace

void CheckedMenuIcon::paintTick(QPainter& painter, const QRectF& box, QPen pen) {
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    const QPointF tick[] = {box.topLeft() + QPointF(box.width() * 0.2, box.height() * 0.55),
                            box.topLeft() + QPointF(box.width() * 0.42, box.height() * 0.78),
                            box.topLeft() + QPointF(box.width() * 0.82, box.height() * 0.25)};
    painter.drawPolyline(tick, 3);
    painter.restore();
}

QImage CheckedMenuIcon::image(const ImageDescription& image, const QColor& templateColor) {
    ImageDescription large = image;
    large.pointSize = edge;
    QImage result(edge, edge, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    ImagePainter::paint(painter, QRectF(0, 0, edge, edge), large, templateColor);
    // Running profiles' dots are solid; the tick is read against the colour alone.
    Color fill = image.color;
    fill.alpha = 1;
    const QColor tick = ImagePainter::toQColor(ProfileColor::contrastingTextColor(fill));
    const qreal inset = edge * tickInset;
    paintTick(painter, QRectF(inset, inset, edge - 2 * inset, edge - 2 * inset), QPen(tick, tickStroke));
    painter.end();
    return result;
}

}  // namespace qv
