#include "ui/common/UnframedWindowIcons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

namespace qv::test {
namespace {

// Menus, tooltips and windows past the window manager get an icon without pictures (so Qt
// sends none for them); framed windows keep the application's icon.
TEST(UnframedWindowIconsTest, OnlyWindowsThatNoManagerFramesLoseTheApplicationsIcon) {
    QPixmap red(32, 32);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    const UnframedWindowIcons icons;

    struct Case {
        const char* what;
        Qt::WindowFlags flags;
        bool keepsIcon;
    };
    for (const Case& c : {Case{"a framed window", Qt::Window, true}, Case{"a dialog", Qt::Dialog, true},
                          Case{"a menu's popup", Qt::Popup, false}, Case{"a tooltip", Qt::ToolTip, false},
                          Case{"a tag", Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint, false}}) {
        QWidget window(nullptr, c.flags);
        window.ensurePolished();
        const QPixmap picture = window.windowIcon().pixmap(32, 32);
        EXPECT_EQ(!picture.isNull(), c.keepsIcon) << c.what;
        EXPECT_FALSE(window.windowIcon().isNull()) << c.what << ": never the application's icon by falling back";
    }
    QMenu menu;
    menu.ensurePolished();
    EXPECT_TRUE(menu.windowIcon().pixmap(32, 32).isNull());
    QApplication::setWindowIcon(QIcon());
}

}  // namespace
}  // namespace qv::test
