/*
 * Sizes a tab widget to its current page alone. A page switch invalidates the cached geometry, so
 * the surrounding layout asks for the hints again.
 */
#include "ui/manage/SelectedTabWidget.h"

#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace qv {

SelectedTabWidget::SelectedTabWidget(QWidget* parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize SelectedTabWidget::sizeHint() const {
    // QTabWidget's own computation, over the selected page alone (tabs on top, no corner widgets).
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.state = QStyle::State_None;
    const QSize page = currentWidget() ? currentWidget()->sizeHint().expandedTo(currentWidget()->minimumSizeHint())
                                       : QSize(0, 0);
    const QSize bar = tabBar()->sizeHint();
    // The tab bar sits above the page, so widths compete and heights add: a 300x200 page under a
    // 180x30 bar gives 300x230 before the style adds its frame.
    const QSize contents(qMax(page.width(), bar.width()), page.height() + bar.height());
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option, contents, this);
}

QSize SelectedTabWidget::minimumSizeHint() const { return sizeHint(); }

}  // namespace qv
