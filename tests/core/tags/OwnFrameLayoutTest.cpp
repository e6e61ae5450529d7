/*
 * Checks the layout rules for windows that draw their own frame: counting the title-bar buttons
 * named in a layout string, cutting a window's own margin off its bounds, telling whether it draws
 * its own title bar, and moving a tag clear of the buttons. Each call gets all its input as
 * arguments, so the tests share constants but no state. The last two tests join the pieces: a tag
 * laid out, dropped and laid out again must stay put, and a window's margin must not count as
 * covering a tag.
 */
#include <gtest/gtest.h>

#include "core/tags/CaptionButtons.h"
#include "core/tags/RectMath.h"
#include "core/tags/TagLayout.h"

namespace qv::test {
namespace {

// Windows that draw their own frame: what is seen of them, and tags laid clear of their
// title-bar buttons. Screen coordinates unless said otherwise.

TEST(CaptionButtonsFromLayout, CountsTheWindowButtonsAtEachEnd) {
    struct Case {
        const char* layout;
        CaptionButtons buttons;
    };
    // Counts are left end, then right. Just minimize, maximize and close count, so appmenu, icon,
    // menu, spacer and unknown add nothing, and the space before close in the fourth string must
    // not hide it.
    const Case cases[] = {
        {":minimize,maximize,close", {0, 3}},
        {"close,minimize,maximize:", {3, 0}},
        {"appmenu:close", {0, 1}},  // GNOME's default: the application menu is no window button
        {"icon,menu:minimize, close", {0, 2}},
        {"close:maximize", {1, 1}},
        {"minimize,maximize,close", {0, 3}},  // no colon: all at the right
        {":", {0, 0}},
        {"", {0, 0}},
        {"spacer,close:unknown", {1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(CaptionButtons::fromLayout(c.layout), c.buttons) << c.layout;
}

TEST(TagLayoutSeenPart, IsTheBoundsLessTheMarginTheWindowDrawsAroundItself) {
    struct Case {
        const char* what;
        Insets margin;
        Rect seen;
    };
    const Rect bounds = makeRect(100, 50, 900, 600);  // top-left origin, y down
    // Margins are left, right, top, bottom. In the first case x goes from 100 to 116, y from 50 to
    // 60, the width is 900 - 32 = 868 and the height 600 - 42 = 558. In the third the sides add up
    // to 1000, more than the 900 there is, so the width stops at 0 and the line lies at 550,
    // halfway between 100 and 1000.
    const Case cases[] = {
        {"Chromium's shadow on KWin", {16, 16, 10, 32}, makeRect(116, 60, 868, 558)},
        {"no margin", {}, bounds},
        {"a margin as wide as the window leaves a line at its middle", {500, 500, 0, 0}, makeRect(550, 50, 0, 600)},
        {"negative values are no margin", {-4, -4, -4, -4}, bounds},
    };
    for (const auto& c : cases) EXPECT_EQ(TagLayout::seenPart(bounds, c.margin), c.seen) << c.what;
}

TEST(TagLayoutDrawsOwnTitleBar, WhenTheWindowDrawsItsOwnFrameOrAsksForNoDecorations) {
    // A default framing has no margin set. That differs from a margin of zeros, which still marks
    // a window with its own frame, so the two must not be merged.
    EXPECT_FALSE(TagLayout::drawsOwnTitleBar({}));
    EXPECT_TRUE(TagLayout::drawsOwnTitleBar({Insets{}, false}));  // maximized: no shadow, still its own frame
    EXPECT_TRUE(TagLayout::drawsOwnTitleBar({Insets{16, 16, 10, 32}, false}));
    EXPECT_TRUE(TagLayout::drawsOwnTitleBar({std::nullopt, true}));
}

// Y grows upward here, so maxY is a window's top edge and a tag hangs down from it by subtraction.
const Rect visible = makeRect(0, 0, 1440, 875);
const Rect window = makeRect(200, 150, 1000, 600);
const Size chip{60, 13};
const Size verticalChip{13, 60};
const Size dot{11, 11};
// The expected frames are written with these two, so they follow the constants instead of
// repeating their values.
constexpr double W = CaptionButtons::buttonWidth;
constexpr double H = CaptionButtons::titleBarHeight;

WindowOverlayPlacement at(WindowOverlayCorner corner, double insetX = 8, double insetY = 6, bool vertical = false) {
    return {corner, insetX, insetY, vertical};
}

TEST(TagLayoutClearOfButtons, ATagOnTheButtonsGoesBesideThemOrBelowTheTitleBar) {
    using C = WindowOverlayCorner;
    struct Case {
        const char* what;
        Rect window;
        WindowOverlayPlacement placement;
        Size tag;
        CaptionButtons buttons;
        Rect expected;
    };
    // The case with no room relies on 3 * W + 8 + 60 being more than this window's 150 points.
    const Rect narrow = makeRect(200, 150, 150, 600);
    // Beside the buttons a tag keeps its side inset, now measured from the buttons; below the
    // title bar it keeps its upper inset, now measured from the bar's lower edge. The two dragged
    // cases sit exactly on the limits: an inset of H or 3 * W only touches the button area, so the
    // tag stays where it was put.
    const Case cases[] = {
        {"default corner, buttons at the right: left of them", window, at(C::topRight), chip, {0, 3},
         makeRect(maxX(window) - 3 * W - 8 - 60, maxY(window) - 19, 60, 13)},
        {"a dot likewise", window, at(C::topRight), dot, {0, 3},
         makeRect(maxX(window) - 3 * W - 8 - 11, maxY(window) - 17, 11, 11)},
        {"top left, buttons at the left: right of them", window, at(C::topLeft), chip, {3, 0},
         makeRect(minX(window) + 3 * W + 8, maxY(window) - 19, 60, 13)},
        {"top left, buttons at the right: untouched", window, at(C::topLeft), chip, {0, 3},
         makeRect(minX(window) + 8, maxY(window) - 19, 60, 13)},
        {"top right, buttons at the left: untouched", window, at(C::topRight), chip, {3, 0},
         makeRect(maxX(window) - 68, maxY(window) - 19, 60, 13)},
        {"a bottom corner: untouched", window, at(C::bottomRight), chip, {0, 3},
         makeRect(maxX(window) - 68, minY(window) + 6, 60, 13)},
        {"dragged below the title bar: untouched", window, at(C::topRight, 8, H), chip, {0, 3},
         makeRect(maxX(window) - 68, maxY(window) - H - 13, 60, 13)},
        {"dragged left of the buttons: untouched", window, at(C::topRight, 3 * W, 6), chip, {0, 3},
         makeRect(maxX(window) - 3 * W - 60, maxY(window) - 19, 60, 13)},
        {"a chip down the side edge goes below the title bar", window, at(C::topRight, 8, 6, true), verticalChip,
         {0, 3}, makeRect(maxX(window) - 21, maxY(window) - H - 6 - 60, 13, 60)},
        {"buttons at both ends: beside those on its side", window, at(C::topRight), chip, {1, 1},
         makeRect(maxX(window) - W - 8 - 60, maxY(window) - 19, 60, 13)},
        {"no room beside them: below the title bar", narrow, at(C::topRight), chip, {0, 3},
         makeRect(maxX(narrow) - 68, maxY(narrow) - H - 6 - 13, 60, 13)},
        {"no buttons published: untouched", window, at(C::topRight), chip, {0, 0},
         makeRect(maxX(window) - 68, maxY(window) - 19, 60, 13)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TagLayout::frame(c.window, visible, c.placement, c.tag, c.buttons), c.expected) << c.what;
}

TEST(TagLayoutClearOfButtons, AWindowTooLowForTheTitleBarKeepsTheTagInsideIt) {
    // The tag is too wide to go beside the buttons, and below the title bar it would pass the
    // bottom of this 30-point window.
    const Rect low = makeRect(200, 150, 150, 30);
    const Rect r = TagLayout::frame(low, visible, at(WindowOverlayCorner::topRight), chip, CaptionButtons{0, 3});
    EXPECT_EQ(minY(r), minY(low));
}

TEST(TagLayoutClearOfButtons, DroppingATagWhereItWasLaidKeepsItThere) {
    // A drop reads the placement back from the panel: laid out again, the tag must not creep.
    for (const CaptionButtons buttons : {CaptionButtons{0, 3}, CaptionButtons{3, 0}, CaptionButtons{1, 1}}) {
        // Only top corners are tried, as a tag at a bottom corner is not moved for the buttons.
        for (const auto corner : {WindowOverlayCorner::topLeft, WindowOverlayCorner::topRight}) {
            for (const bool vertical : {false, true}) {
                const Size size = vertical ? verticalChip : chip;
                const Rect laid = TagLayout::frame(window, visible, at(corner, 8, 6, vertical), size, buttons);
                const auto placement = TagLayout::dropped(window, laid, WindowOverlayStyle::chip);
                EXPECT_EQ(placement.isVertical, vertical);
                // Beside three buttons at the right, the inset read back is 3 * W + 8 instead of
                // 8. It must count as already clear, or each drop would push the tag further.
                EXPECT_EQ(TagLayout::frame(window, visible, placement, size, buttons), laid)
                    << toString(corner) << (vertical ? " vertical " : " ") << buttons.left << ":" << buttons.right;
            }
        }
    }
}

TEST(TagLayoutIsShownOwnMargin, ANeighboursShadowDoesNotCoverATag) {
    constexpr Pid claude = 500, other = 777, agent = 42;
    const Rect tag = makeRect(1100, 100, 60, 13);  // window-list coordinates
    const Rect claudeWindow = makeRect(600, 90, 600, 400);
    // The neighbour's seen part ends 10 points left of the tag; its shadow reaches over it.
    const Rect neighbour = makeRect(400, 80, 690 + 32, 300);
    // The front window comes first. The neighbour's bounds end at 400 + 722 = 1122, past the tag's
    // left edge at 1100, but without the 32-point right margin they end at 1090, so the walk goes
    // on to the next window.
    const std::vector<WindowListEntry> shadowed{{other, neighbour, 0, Insets{16, 32, 10, 32}},
                                                {claude, claudeWindow, 0, {}}};
    EXPECT_TRUE(TagLayout::isShown(shadowed, tag, claude, agent));
    const std::vector<WindowListEntry> plain{{other, neighbour, 0, {}}, {claude, claudeWindow, 0, {}}};
    EXPECT_FALSE(TagLayout::isShown(plain, tag, claude, agent));
    // Its own window's shadow does not show a tag either: the tag lies beyond what is seen of it.
    const std::vector<WindowListEntry> ownShadowOnly{{claude, makeRect(1000, 90, 100 + 32, 400), 0, Insets{0, 32, 0, 0}}};
    // The bounds end at 1132 and the seen part at 1100, just where the tag begins. Sharing an edge
    // is not touching, so no window decides and the tag is hidden.
    EXPECT_FALSE(TagLayout::isShown(ownShadowOnly, tag, claude, agent));
}

}  // namespace
}  // namespace qv::test
