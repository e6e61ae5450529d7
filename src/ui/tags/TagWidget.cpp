#include "ui/tags/TagWidget.h"

#include <QBitmap>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include "ui/common/ImagePainter.h"
#include "ui/tags/QtTextMeasurer.h"

namespace qv {

TagWidget::TagWidget() {
    // The kind of window a tag is, decided here alone. Unmanaged (override-redirect): no
    // window manager places it, frames it, tiles it, lists it in a task bar or pager, or
    // marks it as asking for attention; it sits exactly where the layout puts it, on
    // stacking and tiling managers alike, and its owner keeps it just above the window it
    // belongs to. It stays a utility window transient for that window, for whatever reads it.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                   Qt::BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::OpenHandCursor);
}

void TagWidget::setDrawing(const TagDrawing& drawing) {
    if (drawing == drawing_) return;
    const bool outlineChanged = drawing.shape != drawing_.shape;
    drawing_ = drawing;
    if (outlineChanged) updateMask();
    update();
}

void TagWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole window takes the tag's colour; the shape mask cuts the outline, so
    // no corner needs a transparent pixel that an X server without compositor lacks.
    painter.fillRect(rect(), ImagePainter::toQColor(drawing_.color));
    if (drawing_.shape == TagDrawing::Shape::dot || drawing_.text.empty()) return;

    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    // A quarter turn counter-clockwise is a negative angle with y growing downward.
    painter.rotate(-90.0 * drawing_.quarterTurns);
    const QFont font = QtTextMeasurer::tagFont();
    painter.setFont(font);
    painter.setPen(ImagePainter::toQColor(drawing_.textColor));
    const QString text = QFontMetricsF(font).elidedText(QString::fromStdString(drawing_.text), Qt::ElideRight,
                                                        drawing_.textWidth);
    const double thickness = drawing_.chipRect.size.height;
    painter.drawText(QRectF(drawing_.textLeft, -thickness / 2, drawing_.textWidth, thickness), Qt::AlignCenter, text);
}

void TagWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMask();
}

void TagWidget::updateMask() {
    if (width() < 1 || height() < 1) return;
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    const QRectF bounds(0, 0, width(), height());
    if (drawing_.shape == TagDrawing::Shape::dot) {
        painter.drawEllipse(bounds);
    } else {
        const double radius = std::min(width(), height()) / 2.0;
        painter.drawRoundedRect(bounds, radius, radius);
    }
    painter.end();
    setMask(mask);
}

void TagWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    grabOffset_ = event->globalPosition().toPoint() - pos();
    setCursor(Qt::ClosedHandCursor);
}

void TagWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPoint to = event->globalPosition().toPoint() - grabOffset_;
    if (to == pos()) return;
    move(to);
    Q_EMIT dragged();
}

void TagWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
}

}  // namespace qv
