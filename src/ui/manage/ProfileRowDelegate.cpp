/*
 * Paints one table row by hand and tells the view how much room it needs. The style draws the
 * row's background and focus frame; the dot, name and status in between are painted here from the
 * item data that the profile list stores under the display, colour and status roles. Painting and
 * size hint add up the same insets, gaps and fonts, so a change to one belongs in the other too.
 */
#include "ui/manage/ProfileRowDelegate.h"

#include <QApplication>
#include <QPainter>

#include "core/manage/ProfileListLayout.h"
#include "ui/common/UiStyle.h"

namespace qv {

namespace {

// Serves as the left margin before the dot and as the right margin after the status.
constexpr int dotInset = 6;
constexpr int textGap = 8;

}  // namespace

void ProfileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // With text and icon emptied, the style has just the row's background and selection to paint,
    // and the name cannot appear twice.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRect cell = option.rect;
    const int dot = ProfileListLayout::dotSize;
    // Dividing by 2.0 keeps the half pixel: a dot of 10 in a row of 25 starts 7.5 below the top.
    const QRectF dotRect(cell.left() + dotInset, cell.top() + (cell.height() - dot) / 2.0, dot, dot);
    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(dotColorRole).value<QColor>());
    painter->drawEllipse(dotRect);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    QPalette palette = option.palette;
    palette.setCurrentColorGroup(group);
    const QColor textColor = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor statusColor = textColor;
    // Just the alpha is borrowed from the secondary colour, so on a selected row the status is a
    // fainter version of the highlighted text colour.
    statusColor.setAlphaF(UiStyle::secondaryTextColor(palette).alphaF());

    QRect textRect = cell.adjusted(dotInset + dot + textGap, 0, -dotInset, 0);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString status = QStringLiteral("  ") + index.data(statusRole).toString();

    const QFont regular = option.font;
    const QFont small = UiStyle::smallFont(regular);
    const QFontMetrics regularMetrics(regular);
    const QFontMetrics smallMetrics(small);
    const int statusWidth = smallMetrics.horizontalAdvance(status);
    // The status keeps its full width and the name gives way: with 200 pixels for both and a
    // status of 60, the name is shortened to 140. The lower bound of 0 covers a column narrower
    // than the status.
    const QString shownName =
        regularMetrics.elidedText(name, Qt::ElideRight, std::max(0, textRect.width() - statusWidth));
    // Measured on the shortened name, so the status follows directly after what is drawn.
    const int nameWidth = regularMetrics.horizontalAdvance(shownName);
    // Both texts share one baseline, centred in the row for the larger type.
    const int baseline =
        textRect.top() + (textRect.height() - regularMetrics.height()) / 2 + regularMetrics.ascent();

    painter->setFont(regular);
    painter->setPen(textColor);
    painter->drawText(QPoint(textRect.left(), baseline), shownName);
    painter->setFont(small);
    painter->setPen(statusColor);
    painter->drawText(QPoint(textRect.left() + nameWidth, baseline), status);
    painter->restore();

    // The row the keyboard is on, while the list has the focus.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &base, widget);
        // Some Qt styles draw no focus frame unless the state says that the focus came from the
        // keyboard.
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

// The width is that of the unshortened name and status plus the dot and 20 pixels of margins and
// gap (6 + 8 + 6).
QSize ProfileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    const int width = dotInset + ProfileListLayout::dotSize + textGap +
                      metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) +
                      QFontMetrics(UiStyle::smallFont(option.font))
                          .horizontalAdvance(QStringLiteral("  ") + index.data(statusRole).toString()) +
                      dotInset;
    return {width, ProfileListLayout::rowHeight};
}

}  // namespace qv
