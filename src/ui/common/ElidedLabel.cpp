/*
 * Shows a one-line text cut to the current width: each paint asks shownText() for a freshly elided
 * string, while text() stays as set.
 */
#include "ui/common/ElidedLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace qv {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Gives way first when the row is too narrow.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    // Lets a layout shrink the label down to a lone ellipsis.
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    // QLabel's own paintEvent is not called, since it would draw the full text.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), option.palette,
                          isEnabled(), shownText(), foregroundRole());
}

}  // namespace qv
