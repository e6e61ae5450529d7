/*
 * Draws a checked menu item that has an icon in two passes: the base style paints it as
 * uncheckable, then a tick goes over it. Sizing and drawing share one test and one tick width, so
 * exactly the items that get a tick are widened for it.
 */
#include "ui/tray/MenuCheckStyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

#include "ui/tray/CheckedMenuIcon.h"

namespace qv {

namespace {

// False also for a null option or one of another type, so callers may dereference the cast once
// this holds.
bool isCheckedWithIcon(const QStyleOption* option) {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    return item && item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked && !item->icon.isNull();
}

// The width kept free at the trailing edge for the tick.
int tickWidth(const QStyleOption* option) { return option->fontMetrics.height(); }

}  // namespace

MenuCheckStyle::MenuCheckStyle() : QProxyStyle(nullptr) {}

void MenuCheckStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (element != CE_MenuItem || !isCheckedWithIcon(option)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The caller's option is const, so the check state is cleared in a copy.
    QStyleOptionMenuItem plain = *qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    plain.checked = false;
    plain.checkType = QStyleOptionMenuItem::NotCheckable;
    QProxyStyle::drawControl(element, &plain, painter, widget);

    // A plain tick in the item's text colour, so it reads in every style and when highlighted.
    const int edge = tickWidth(option);
    // With a font height of 16, the box runs from 24 to 8 pixels short of the right edge, centred
    // vertically.
    const QRectF box(option->rect.right() - edge * 1.5, option->rect.top() + (option->rect.height() - edge) / 2.0,
                     edge, edge);
    const bool highlighted = option->state & State_Selected;
    CheckedMenuIcon::paintTick(
        *painter, box, QPen(option->palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text), edge / 7.0));
}

QSize MenuCheckStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Twice the tick's width: the tick and half its width free on either side.
    if (type == CT_MenuItem && isCheckedWithIcon(option)) result.rwidth() += tickWidth(option) * 2;
    return result;
}

}  // namespace qv
