#include "ui/manage/PathField.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace qv {

namespace {

// QLineEdit keeps this much room between its contents rectangle and the text.
constexpr int textMargin = 2;

}  // namespace

PathField::PathField(QWidget* parent) : QLineEdit(parent) {
    // The field draws its own placeholder; the built-in one stays invisible.
    QPalette shown = palette();
    shown.setColor(QPalette::PlaceholderText, Qt::transparent);
    setPalette(shown);
}

QRect PathField::placeholderRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect rect = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    rect = rect.marginsRemoved(textMargins());
    return rect.adjusted(textMargin, 0, -textMargin, 0);
}

QString PathField::shownPlaceholder() const {
    return fontMetrics().elidedText(placeholderText(), Qt::ElideMiddle, placeholderRect().width());
}

void PathField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || placeholderText().isEmpty()) return;
    QColor color = palette().color(QPalette::Text);
    color.setAlpha(128);
    QPainter painter(this);
    painter.setPen(color);
    painter.drawText(placeholderRect(), Qt::AlignLeft | Qt::AlignVCenter, shownPlaceholder());
}

}  // namespace qv
