/*
 * Checks how dark mode is derived from a palette's window and text colours, and that a live
 * appearance object follows changes of the application palette and reports them to its handler.
 */
#include <gtest/gtest.h>

#include <QPalette>

#include "tests/ui/UiTestSupport.h"
#include "ui/common/QtAppearance.h"

namespace qv::test {
namespace {

QPalette paletteOf(QColor window, QColor text) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

TEST(QtAppearanceTest, DarkWhenTheWindowIsDarkerThanItsText) {
    EXPECT_TRUE(QtAppearance::isDark(paletteOf(QColor(40, 40, 40), QColor(230, 230, 230))));
    EXPECT_FALSE(QtAppearance::isDark(paletteOf(QColor(240, 240, 240), QColor(20, 20, 20))));
}

TEST(QtAppearanceTest, FollowsTheApplicationPalette) {
    // The application palette is shared by all tests in the process, so it is kept here and put
    // back at the end.
    const QPalette original = QApplication::palette();
    QtAppearance appearance;
    int changes = 0;
    appearance.setChangeHandler([&] { ++changes; });

    QApplication::setPalette(paletteOf(QColor(40, 40, 40), QColor(230, 230, 230)));
    processEvents();
    EXPECT_TRUE(appearance.isDark());
    // One palette change may be reported more than once, so only a lower bound is checked.
    EXPECT_GE(changes, 1);

    const int before = changes;
    QApplication::setPalette(paletteOf(QColor(240, 240, 240), QColor(20, 20, 20)));
    processEvents();
    EXPECT_FALSE(appearance.isDark());
    EXPECT_GT(changes, before);
    QApplication::setPalette(original);
}

}  // namespace
}  // namespace qv::test
