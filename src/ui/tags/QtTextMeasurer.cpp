#include "ui/tags/QtTextMeasurer.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QString>

namespace qv {

QFont QtTextMeasurer::tagFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

double QtTextMeasurer::tagTextWidth(const std::string& text) {
    return QFontMetricsF(tagFont()).horizontalAdvance(QString::fromStdString(text));
}

}  // namespace qv
