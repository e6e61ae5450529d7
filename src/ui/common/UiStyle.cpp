/*
 * Derives text colours and a smaller font from the palette or font passed in, keeping no state, so
 * callers must ask again after a change.
 */
#include "ui/common/UiStyle.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>

#include "ui/common/QtAppearance.h"

namespace qv::UiStyle {

QColor secondaryTextColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

QColor errorTextColor(const QPalette& palette) {
    return QtAppearance::isDark(palette) ? QColor(0xff, 0x45, 0x3a) : QColor(0xd7, 0x00, 0x15);
}

QFont smallFont(const QFont& regular) {
    QFont font = regular;
    // A font sized in pixels reports a point size of -1. Its integer arithmetic rounds down, 16
    // pixels giving 13, and stops at 1.
    if (regular.pointSizeF() > 0)
        font.setPointSizeF(regular.pointSizeF() * 11.0 / 13.0);
    else
        font.setPixelSize(std::max(1, regular.pixelSize() * 11 / 13));
    return font;
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

}  // namespace qv::UiStyle
