#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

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

// The icon theme is asked when the icon is first drawn, not when it is made: an icon
// installed in between is the one shown.
TEST(AppIconTest, TheThemesIconIsLookedUpWhenTheIconIsFirstDrawn) {
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    const QIcon icon = AppIcon::icon();

    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    ASSERT_TRUE(QDir(themes.path()).mkpath(QStringLiteral("own/32x32/apps")));
    QFile index(themes.filePath(QStringLiteral("own/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=own\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
    index.close();
    QImage green(32, 32, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(themes.filePath(QStringLiteral("own/32x32/apps/quillvesper.png"))));
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("own"));

    const QImage drawn = icon.pixmap(QSize(32, 32)).toImage();
    EXPECT_EQ(drawn.pixelColor(16, 16), QColor(Qt::green)) << "the theme's icon, installed after the icon was made";
    EXPECT_EQ(icon.name(), QStringLiteral("quillvesper"));
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

}  // namespace
}  // namespace qv::test
