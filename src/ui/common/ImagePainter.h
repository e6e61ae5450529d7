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
    // template image is drawn in `templateColor`, any other in its own colour.
    static void paint(QPainter& painter, const QRectF& target, const ImageDescription& image,
                      const QColor& templateColor);

    // The image at its point size for the given device pixel ratio.
    static QPixmap pixmap(const ImageDescription& image, qreal devicePixelRatio, const QColor& templateColor);

    // The image for normal and double-density screens.
    static QIcon icon(const ImageDescription& image, const QColor& templateColor);
};

}  // namespace qv
