/*
 * Checks how a profile's name, colour and style become a drawing description, without any real
 * text rendering. A fake measurer supplies the text width, the chip's length follows from it, and
 * the drawing is laid out around its own centre. The length calculation is tested by itself first,
 * because the drawing's rectangle depends on it.
 */
#include <gtest/gtest.h>

#include "core/profiles/ProfileColor.h"
#include "core/tags/TagView.h"
#include "tests/support/FakeTagPanel.h"

namespace qv::test {
namespace {

TEST(TagViewChipLength, IsTheMeasuredWidthPlusFourteenRoundedUpAndAtMost140) {
    FakeTextMeasurer measurer;
    measurer.widths = {{"", 0}, {"a", 40.2}, {"b", 46}, {"c", 125.5}, {"d", 126}, {"e", 300}};
    EXPECT_EQ(TagView::chipLength(measurer, ""), 14);
    EXPECT_EQ(TagView::chipLength(measurer, "a"), 55);  // ceil(54.2), never 54.2
    EXPECT_EQ(TagView::chipLength(measurer, "b"), 60);
    // 125.5 + 14 = 139.5 is below the limit and reaches 140 by rounding up; 126 arrives there
    // exactly, and 300 is cut down to it.
    EXPECT_EQ(TagView::chipLength(measurer, "c"), 140);
    EXPECT_EQ(TagView::chipLength(measurer, "d"), 140);
    EXPECT_EQ(TagView::chipLength(measurer, "e"), 140);
}

// The same text is measured twice on purpose: a cached width would leave the count at 1.
TEST(TagViewChipLength, MeasuresAfreshAtEveryCall) {
    FakeTextMeasurer measurer;
    TagView::chipLength(measurer, "work");
    TagView::chipLength(measurer, "work");
    EXPECT_EQ(measurer.measurements, 2);
}

TEST(TagViewDrawing, ChipIsCentredPillWithTextBetweenTheInsetsInTheContrastingColour) {
    FakeTextMeasurer measurer;
    measurer.widths["work"] = 46;  // length 60
    const Color yellow{1, 0.9, 0.1, 1};
    const TagDrawing d = TagView("work", yellow, WindowOverlayStyle::chip, false, false).drawing(measurer);
    EXPECT_EQ(d.shape, TagDrawing::Shape::chip);
    EXPECT_EQ(d.quarterTurns, 0);
    // The origin is the chip's centre, so a length of 60 runs from -30 to 30 and a height of 13
    // from -6.5 to 6.5. The text starts 7 in from the left, at -23, and has 60 - 14 = 46 of room.
    EXPECT_EQ(d.chipRect, (Rect{{-30, -6.5}, {60, 13}}));
    EXPECT_EQ(d.cornerRadius, 6.5);
    EXPECT_EQ(d.text, "work");
    EXPECT_EQ(d.textLeft, -23);
    EXPECT_EQ(d.textWidth, 46);
    EXPECT_EQ(d.color, yellow);
    EXPECT_EQ(d.textColor, ProfileColor::contrastingTextColor(yellow));
    // A light colour gets dark text and a dark colour light text.
    EXPECT_LT(d.textColor.red, 0.5);
    const Color navy{0.05, 0.05, 0.4, 1};
    EXPECT_GT(TagView("work", navy, WindowOverlayStyle::chip, false, false).drawing(measurer).textColor.red, 0.5);
}

// The last argument says whether the tag is on the left. It changes only the direction of the
// quarter turn: 1 on the left, -1 on the right.
TEST(TagViewDrawing, VerticalChipTurnsUpwardOnTheLeftAndDownwardOnTheRight) {
    FakeTextMeasurer measurer;
    EXPECT_EQ(TagView("w", {}, WindowOverlayStyle::chip, true, true).drawing(measurer).quarterTurns, 1);
    EXPECT_EQ(TagView("w", {}, WindowOverlayStyle::chip, true, false).drawing(measurer).quarterTurns, -1);
}

TEST(TagViewDrawing, DotHasNoTextAndNoTurnWhateverIsVerticalSays) {
    FakeTextMeasurer measurer;
    for (const bool vertical : {false, true}) {
        const TagDrawing d = TagView("work", {0.2, 0.4, 0.6, 1}, WindowOverlayStyle::dot, vertical, true)
                                 .drawing(measurer);
        EXPECT_EQ(d.shape, TagDrawing::Shape::dot);
        EXPECT_EQ(d.quarterTurns, 0);
        EXPECT_EQ(d.text, "");
        EXPECT_EQ(d.color, (Color{0.2, 0.4, 0.6, 1}));
    }
}

TEST(TagViewDrawing, AnEmptyNameIsAShortPillWithNoTextRoom) {
    FakeTextMeasurer measurer;
    const TagDrawing d = TagView("", {}, WindowOverlayStyle::chip, false, false).drawing(measurer);
    // With no text, only the 14 points of padding remain, which leaves 14 - 14 = 0 for text.
    EXPECT_EQ(d.chipRect.size.width, 14);
    EXPECT_EQ(d.textWidth, 0);
}

}  // namespace
}  // namespace qv::test
