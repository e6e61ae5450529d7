#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>

#include "app/AppIcon.h"
#include "ui/manage/AboutViewController.h"

namespace qv::test {
namespace {

// How many pixels are clearly coloured (neither grey nor transparent).
int colouredPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.hsvSaturation() > 100) ++count;
        }
    return count;
}

TEST(AppIconTest, TheAboutTabShowsTheApplicationsColouredIconOnceTheAgentHasSetIt) {
    const QImage glyph = AboutViewController::applicationIcon(QPalette()).toImage();
    EXPECT_EQ(colouredPixels(glyph), 0) << "without a window icon, the monochrome glyph";

    QApplication::setWindowIcon(AppIcon::icon());
    const QImage shown = AboutViewController::applicationIcon(QPalette()).toImage();
    // Most of the icon is its coloured rounded square.
    EXPECT_GT(colouredPixels(shown), shown.width() * shown.height() / 2);
}

// The drawn icon is drawn when asked, in each size a window manager may ask for.
TEST(AppIconTest, TheIconOffersItsSizesAndDrawsEachInColour) {
    const QIcon icon = AppIcon::icon();
    const QList<QSize> sizes = icon.availableSizes();
    ASSERT_FALSE(sizes.isEmpty());
    for (const int edge : {16, 48, 256}) {
        ASSERT_TRUE(sizes.contains(QSize(edge, edge))) << edge;
        const QImage drawn = icon.pixmap(QSize(edge, edge)).toImage();
        EXPECT_EQ(drawn.size(), QSize(edge, edge));
        EXPECT_GT(colouredPixels(drawn), edge * edge / 2) << edge;
    }
}

}  // namespace
}  // namespace qv::test
