#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include "platform/Image.h"

namespace qv {

// A check mark drawn by hand, for menus whose style would not draw one where it is wanted.
namespace CheckedMenuIcon {

// A plain tick filling `box`, drawn with `pen` and round ends.
void paintTick(QPainter& painter, const QRectF& box, QPen pen);

// The edge of the icons a host's menu draws (Qt's small icon size): the checked item's image
// is drawn this large, so that the tick inside it reads.
inline constexpr int edge = 16;

// An item's image with a tick across it, for a host whose menus draw a checked item's icon
// in place of its check mark: a profile's dot as large as the host's icons, the tick in
// black or white, whichever stands out more from the dot's colour.
QImage image(const ImageDescription& image, const QColor& templateColor);

}  // namespace CheckedMenuIcon

}  // namespace qv
