#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <vector>

#include "platform/Image.h"
#include "platform/StatusItem.h"

namespace qv {

// A tray gives a square slot and shows no text beside it, so the status title's
// coloured dots are drawn into the tray image itself. At panel sizes (16 px and up) the
// glyph spans the whole slot, its strokes kept solid, and the dots, ringed so that they
// read on any panel, sit in a row along the bottom over the glyph's base.
class TrayImage {
public:
    // One colour per "●" of the title, in order; a run without a colour of its own
    // takes `labelColor`.
    static std::vector<QColor> dotColors(const std::vector<TitleRun>& runs, const QColor& labelColor);
    // The title without its dots, trimmed: the running profile's name when one runs.
    static QString text(const std::vector<TitleRun>& runs);

    // Where the icon's design square and dot `index` of `count` lie in a square of edge
    // `edge` (the design square reaches past the slot, the glyph does not).
    static QRectF iconRect(int count, qreal edge);
    static QRectF dotRect(int index, int count, qreal edge);

    static QPixmap compose(const ImageDescription& icon, const std::vector<QColor>& dots, int edge, qreal dpr,
                           const QColor& templateColor);
    // The same with a thin rim of `halo` around every shape, for a panel whose colour is not
    // known: a light icon with a dark rim reads on a dark panel and on a light one.
    static QImage composeWithHalo(const ImageDescription& icon, const std::vector<QColor>& dots, int edge,
                                  const QColor& templateColor, const QColor& halo);
    // The sizes trays commonly ask for.
    static constexpr int edges[] = {16, 22, 24, 32, 48};
    // The composed image at those sizes, and at 64 for trays that scale down.
    static QIcon icon(const ImageDescription& icon, const std::vector<QColor>& dots,
                      const QColor& templateColor);
};

}  // namespace qv
