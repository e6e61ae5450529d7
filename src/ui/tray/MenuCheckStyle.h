#pragma once

#include <QProxyStyle>

namespace qv {

// Menus show a profile's dot as the item's icon and its running state as a check
// mark. Most styles draw a checked item that has an icon as a sunken frame around
// the icon instead of a tick; this style keeps the icon plain and draws the tick at
// the trailing edge of the item.
class MenuCheckStyle : public QProxyStyle {
public:
    MenuCheckStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
};

}  // namespace qv
