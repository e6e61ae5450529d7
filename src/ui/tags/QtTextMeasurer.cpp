#include "ui/tags/QtTextMeasurer.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QString>

namespace qv {

QFont QtTextMeasurer::tagFont() {
    QFont font = QApplication::font();
    // Pixels, as every other measure of a tag (the chip is 13 high): Qt scales them with the
    // screen as it scales the chip. Points would grow with the screen's dots per inch alone.
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

double QtTextMeasurer::tagTextWidth(const std::string& text) {
    return QFontMetricsF(tagFont()).horizontalAdvance(QString::fromStdString(text));
}

}  // namespace qv
