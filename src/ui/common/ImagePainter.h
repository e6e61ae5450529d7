#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

#include "platform/Image.h"

class QPainter;

namespace qv {

// Draws the images the core describes: the profile dot and the menu-bar icon.
class ImagePainter {
public:
    static QColor toQColor(const Color& color);

    // The colour a template image takes: a light shape on a dark background, a
    // dark one on a light background.
    static QColor templateColor(bool darkBackground);

    // Draws the image into the square `target` (top-left origin, y down). A
    // template image is drawn in `templateColor`, any other in its own colour. Strokes (the
    // icon's rays, a dot's dark ring) are never thinner than `minimumStroke` (in the
    // painter's units), so that they stay solid at the smallest sizes.
    //
    // A dot is ringed, outside in, by a light and a dark ring, each a tenth of its
    // diameter: it reads on a dark menu or panel and on a light one alike, whatever the
    // profile's colour and however faded, since a menu drawn by another program may have
    // either background.
    static void paint(QPainter& painter, const QRectF& target, const ImageDescription& image,
                      const QColor& templateColor, qreal minimumStroke = 0);

    // The rings' colours, and each ring's width as a fraction of the diameter.
    static QColor dotOuterRim() { return QColor(0xf4, 0xf4, 0xf4); }
    static QColor dotInnerRim() { return QColor(0x1a, 0x1a, 0x1a); }
    static constexpr qreal dotRimFraction = 0.1;

    // The image at its point size for the given device pixel ratio.
    static QPixmap pixmap(const ImageDescription& image, qreal devicePixelRatio, const QColor& templateColor);

    // The image for normal and double-density screens.
    static QIcon icon(const ImageDescription& image, const QColor& templateColor);
};

}  // namespace qv
