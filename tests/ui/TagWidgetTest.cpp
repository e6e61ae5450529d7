#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QRegion>

#include <algorithm>
#include <cmath>

#include "core/profiles/ProfileColor.h"
#include "core/tags/TagView.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/ImagePainter.h"
#include "ui/tags/QtTextMeasurer.h"
#include "ui/tags/TagWidget.h"

namespace qv::test {
namespace {

const Color blue{0.2, 0.4, 0.8, 1};

struct Painted {
    QImage image;
    QRegion mask;
};

Painted paint(const TagView& view, QSize size) {
    QtTextMeasurer text;
    TagWidget widget;
    widget.resize(size);
    widget.setDrawing(view.drawing(text));
    return {widget.grab().toImage(), widget.mask()};
}

int pixelsNear(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (sameColor(image.pixelColor(x, y), color, 40)) ++count;
    return count;
}

TEST(TagWidgetTest, AChipIsAPillInTheProfilesColourWithItsNameInTheContrastingColour) {
    QtTextMeasurer text;
    const int length = static_cast<int>(TagView::chipLength(text, "work"));
    const Painted chip = paint(TagView("work", blue, WindowOverlayStyle::chip, false, false), {length, 13});
    // The window is cut to the pill: the rectangle's corners are outside, its ends' middles inside.
    EXPECT_FALSE(chip.mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(chip.mask.contains(QPoint(length - 1, 12)));
    EXPECT_TRUE(chip.mask.contains(QPoint(0, 6)));
    EXPECT_TRUE(chip.mask.contains(QPoint(length - 1, 6)));
    EXPECT_TRUE(sameColor(chip.image.pixelColor(2, 6), ImagePainter::toQColor(blue)));
    const QColor ink = ImagePainter::toQColor(ProfileColor::contrastingTextColor(blue));
    EXPECT_GT(pixelsNear(chip.image, ink), 10) << "the name is drawn";
    // Nothing is drawn in the end caps, which the text insets keep free.
    EXPECT_EQ(pixelsNear(chip.image.copy(0, 0, 5, 13), ink), 0);
}

TEST(TagWidgetTest, TheNamesInkLiesInsideItsChipDescendersAndAscendersIncluded) {
    QtTextMeasurer text;
    for (const std::string name : {"Weekly jpg", "gjpqy", "Ålborg"}) {
        const int length = static_cast<int>(TagView::chipLength(text, name));
        // Painted in a window taller than the chip, so that ink outside the chip would show.
        constexpr int room = 15;
        const Painted painted = paint(TagView(name, blue, WindowOverlayStyle::chip, false, false),
                                      {length, 13 + 2 * room});
        int top = painted.image.height(), bottom = -1, left = painted.image.width(), right = -1;
        for (int y = 0; y < painted.image.height(); ++y)
            for (int x = 0; x < painted.image.width(); ++x)
                // Any pixel the text touched, its faintest edge included.
                if (!sameColor(painted.image.pixelColor(x, y), ImagePainter::toQColor(blue), 24)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(bottom, 0) << name << ": no ink";
        // All of the glyphs, nothing cut off at the chip's edge.
        const QRectF glyphs =
            QFontMetricsF(QtTextMeasurer::tagFont()).tightBoundingRect(QString::fromStdString(name));
        EXPECT_GE(bottom - top + 1, std::floor(glyphs.height()) - 1) << name << ": the ink is cut";
        EXPECT_GE(top, room) << name << ": ink above the chip";
        EXPECT_LT(bottom, room + 13) << name << ": ink below the chip";
        // Between the end caps, which the text insets keep free.
        EXPECT_GE(left, 7 - 1) << name;
        EXPECT_LE(right, length - 7) << name;
    }
}

TEST(TagWidgetTest, ADotIsACircleWithoutText) {
    const Painted dot = paint(TagView("work", blue, WindowOverlayStyle::dot, true, true), {11, 11});
    EXPECT_FALSE(dot.mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(dot.mask.contains(QPoint(10, 10)));
    EXPECT_TRUE(dot.mask.contains(QPoint(5, 5)));
    EXPECT_TRUE(dot.mask.contains(QPoint(0, 5)));
    const QColor ink = ImagePainter::toQColor(ProfileColor::contrastingTextColor(blue));
    EXPECT_EQ(pixelsNear(dot.image, ink), 0);
}

TEST(TagWidgetTest, VerticalChipsOnTheTwoSidesTurnOppositeWays) {
    QtTextMeasurer text;
    const int length = static_cast<int>(TagView::chipLength(text, "work"));
    const Painted left = paint(TagView("work", blue, WindowOverlayStyle::chip, true, true), {13, length});
    const Painted right = paint(TagView("work", blue, WindowOverlayStyle::chip, true, false), {13, length});
    EXPECT_FALSE(left.mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(left.mask.contains(QPoint(6, 0)));
    // Turned a half turn, the one reads as the other; they are not the same picture.
    EXPECT_NE(left.image, right.image);
    const QImage turned = right.image.transformed(QTransform().rotate(180));
    int differing = 0;
    for (int y = 0; y < turned.height(); ++y)
        for (int x = 0; x < turned.width(); ++x)
            if (!sameColor(turned.pixelColor(x, y), left.image.pixelColor(x, y), 60)) ++differing;
    EXPECT_LT(differing, turned.width() * turned.height() / 20);
}

}  // namespace
}  // namespace qv::test
