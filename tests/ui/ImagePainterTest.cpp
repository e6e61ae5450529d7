/*
 * Draws the profile dot, the menu bar icon and the tray image off screen and reads single pixels
 * back, instead of comparing whole pictures. Most samples lie well inside or well outside a shape,
 * where smoothed edges do not blur the answer. The tray tests take the places to sample from
 * dotRect and iconRect and check those rectangles against the slot as well. Two tests draw
 * nothing: they check the template colour's lightness and how a title is split into dots and text.
 * Pixmaps need a running Qt GUI application.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

#include "core/menubar/MenuBarIcon.h"
#include "core/profiles/ProfileColor.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/ImagePainter.h"
#include "ui/tray/TrayImage.h"

namespace qv::test {
namespace {

// Passed as the template colour; its three channels differ, so it is not a plain grey.
const QColor ink(20, 40, 60);

TEST(ImagePainterTest, DotFillsItsSquareAtTheDevicePixelRatio) {
    const ImageDescription dot = ProfileColor::dotImage("work", true, false);
    const QPixmap pixmap = ImagePainter::pixmap(dot, 2, ink);
    // A dot of 10 points at ratio 2 has 20 pixels a side; the device-independent size divides the
    // ratio out again.
    EXPECT_EQ(pixmap.size(), QSize(20, 20));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(10, 10));

    const QImage image = pixmap.toImage();
    const QColor expected = ImagePainter::toQColor(dot.color);
    EXPECT_TRUE(sameColor(image.pixelColor(10, 10), expected))
        << image.pixelColor(10, 10).name(QColor::HexArgb).toStdString();
    // Alpha is stored in 8 bits, so 0.3 cannot be met exactly: 76/255 is 0.298 and 77/255 is
    // 0.302, both within the tolerance.
    EXPECT_NEAR(image.pixelColor(10, 10).alphaF(), 0.3, 0.01);
    // The corner pixel's centre is about 13.4 pixels from the middle, beyond the radius of 10.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "outside the circle";
}

TEST(ImagePainterTest, MenuBarIconIsDrawnUprightInTheTemplateColour) {
    // At 100 points one design unit is one pixel, and design y grows downwards like Qt's.
    const QImage image = ImagePainter::pixmap(MenuBarIcon::image(100), 1, ink).toImage();
    auto at = [&](int x, int y) { return image.pixelColor(x, y); };

    EXPECT_TRUE(sameColor(at(50, 28), ink)) << "ray centre";
    EXPECT_TRUE(sameColor(at(70, 31), ink)) << "ray 1, near its end";
    EXPECT_TRUE(sameColor(at(50, 88), ink)) << "base";
    EXPECT_TRUE(sameColor(at(20, 90), ink)) << "base, left";
    // Also tells an upside-down drawing: flipped, the ray centre at y 28 would land at about 72,
    // close to this point, which has to be clear.
    EXPECT_EQ(at(50, 70).alpha(), 0) << "inside the notch";
    EXPECT_EQ(at(50, 97).alpha(), 0) << "below the base";
    EXPECT_EQ(at(50, 10).alpha(), 0) << "between rays 5 and 6";
    EXPECT_EQ(at(3, 3).alpha(), 0);
}

TEST(ImagePainterTest, TemplateColourContrastsWithThePanel) {
    // The argument true stands for a dark panel, so it has to give a light colour, and false a
    // dark one.
    EXPECT_GT(ImagePainter::templateColor(true).lightnessF(), 0.8);
    EXPECT_LT(ImagePainter::templateColor(false).lightnessF(), 0.2);
}

TEST(TrayImageTest, ReadsDotsAndNameFromTheTitle) {
    const Color work{0.1, 0.2, 0.3, 1};
    const Color home{0.9, 0.1, 0.1, 1};
    // The bullet's run carries a trailing space, which must not reach the text; the run without a
    // colour is the name.
    const std::vector<TitleRun> one{{"\u25CF ", work}, {"work", std::nullopt}};
    ASSERT_EQ(TrayImage::dotColors(one, ink).size(), 1u);
    EXPECT_EQ(TrayImage::dotColors(one, ink)[0], ImagePainter::toQColor(work));
    EXPECT_EQ(TrayImage::text(one), QStringLiteral("work"));

    // Dots keep the title's order and repeats: the same colour first and last still makes three,
    // and with no other run the text is empty.
    const std::vector<TitleRun> three{{"\u25CF", work}, {"\u25CF", home}, {"\u25CF", work}};
    const auto colors = TrayImage::dotColors(three, ink);
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[1], ImagePainter::toQColor(home));
    EXPECT_EQ(TrayImage::text(three), QString());

    EXPECT_TRUE(TrayImage::dotColors({}, ink).empty());
}

TEST(TrayImageTest, TheGlyphSpansTheSlotAndTheDotsSitInARowAlongItsBottom) {
    const QColor red(220, 20, 20);
    const QColor blue(20, 20, 220);
    const int edge = 64;
    const QImage image = TrayImage::compose(MenuBarIcon::image(), {red, blue}, edge, 1, ink).toImage();
    EXPECT_EQ(image.size(), QSize(edge, edge));

    const QRectF first = TrayImage::dotRect(0, 2, edge);
    const QRectF second = TrayImage::dotRect(1, 2, edge);
    EXPECT_TRUE(sameColor(image.pixelColor(first.center().toPoint()), red));
    EXPECT_TRUE(sameColor(image.pixelColor(second.center().toPoint()), blue));
    EXPECT_LT(first.right(), second.left()) << "side by side, in order";
    // QRectF::right() is x plus width, so the dot ends at 64 exactly; an integer QRect would
    // report 63.
    EXPECT_EQ(second.right(), edge) << "against the right edge";
    EXPECT_EQ(first.bottom(), edge) << "along the bottom";
    // The glyph's top (design y 4, the highest ray's cap) and its base (design y 94) meet the
    // slot's edges, with or without dots.
    for (const int count : {0, 2}) {
        const QRectF icon = TrayImage::iconRect(count, edge);
        // iconRect covers the whole design of 100 units, margins included, so it overhangs the
        // slot. For 64 pixels the 90 units from 4 to 94 fill the edge: the height is 64 / 0.9 =
        // 71.11 and the top is -2.84.
        EXPECT_NEAR(icon.top() + icon.height() * 0.04, 0, 0.01);
        EXPECT_NEAR(icon.top() + icon.height() * 0.94, edge, 0.01);
        EXPECT_NEAR(icon.center().x(), edge / 2.0, 0.01);
    }
    const QRectF icon = TrayImage::iconRect(2, edge);
    // The point at design x 44, y 10. Vertically that is -2.84 + 7.11 = 4.27, and the cast picks
    // pixel row 4, which contains it.
    const QPoint highestRay(static_cast<int>(icon.left() + icon.width() * 0.44),
                            static_cast<int>(icon.top() + icon.height() * 0.10));
    EXPECT_TRUE(sameColor(image.pixelColor(highestRay), ink)) << "the highest ray, near its end";

    // Many dots still fit the slot, on whole pixels.
    const QRectF last = TrayImage::dotRect(7, 8, edge);
    EXPECT_LE(last.right(), edge);
    // A width equal to its own floor is a whole number.
    EXPECT_EQ(last.width(), std::floor(last.width()));
}

TEST(TrayImageTest, AHaloRimsTheShapesInItsOwnColour) {
    // The three colours lie far apart, so the tolerance of 8 used below cannot take one for
    // another.
    const QColor light(0xf2, 0xf2, 0xf2);
    const QColor dark(0x1e, 0x1e, 0x1e);
    const QColor red(220, 20, 20);
    // Small slots are the hard case, as glyph and rim have few pixels to share there; the trace
    // adds the size to a failure message.
    for (int edge : {16, 22, 48}) {
        SCOPED_TRACE(edge);
        const QImage image = TrayImage::composeWithHalo(MenuBarIcon::image(), {red}, edge, light, dark);
        ASSERT_EQ(image.size(), QSize(edge, edge));
        // Opaque pixels of each colour: the glyph, its rim and the dot.
        const auto count = [&](const QColor& color) {
            // Only nearly opaque pixels close to the colour count, which leaves out faded outer
            // edges and blends of glyph and rim. How many remain depends on the size, so the
            // checks ask only for more than none.
            int found = 0;
            for (int y = 0; y < edge; ++y)
                for (int x = 0; x < edge; ++x)
                    if (image.pixelColor(x, y).alpha() > 250 && sameColor(image.pixelColor(x, y), color, 8)) ++found;
            return found;
        };
        EXPECT_GT(count(light), 0) << "no glyph";
        EXPECT_GT(count(dark), 0) << "no rim";
        EXPECT_GT(count(red), 0) << "no dot";
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corner stays clear";
        // The rim stays inside the slot: the shapes are drawn inset, so the outermost rows and
        // columns hold the rim at most, never the glyph.
        for (int i = 0; i < edge; ++i)
            for (const QPoint at : {QPoint(i, 0), QPoint(i, edge - 1), QPoint(0, i), QPoint(edge - 1, i)})
                EXPECT_FALSE(image.pixelColor(at).alpha() > 250 && sameColor(image.pixelColor(at), light, 8))
                    << at.x() << "," << at.y();
    }
}

}  // namespace
}  // namespace qv::test
