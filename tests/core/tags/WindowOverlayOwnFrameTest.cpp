#include <gtest/gtest.h>

#include "core/tags/CaptionButtons.h"
#include "core/tags/WindowOverlay.h"
#include "tests/core/tags/OverlayFixture.h"

namespace qv::test {
namespace {

// A tag on a window that draws its own frame, as Chromium's on KWin: a shadow of 16, 16, 10, 32
// (left, right, top, bottom) around what is seen, and no frame from the window manager.
class WindowOverlayOwnFrameTest : public ::testing::Test, protected OverlayFixture {
protected:
    const Insets shadow{16, 16, 10, 32};

    std::shared_ptr<WindowOverlay> make() {
        return WindowOverlay::create(ports, "work", Color{0.2, 0.4, 0.8, 1}, claudePid);
    }
    TagPanelRecord& panel() { return *panels.panels.back(); }
    // What is seen of the window, screen coordinates.
    Rect seen(WindowRef ref) {
        const Rect all = screenFrame(ref);
        return makeRect(minX(all) + shadow.left, minY(all) + shadow.bottom, all.size.width - shadow.left - shadow.right,
                        all.size.height - shadow.top - shadow.bottom);
    }
};

TEST_F(WindowOverlayOwnFrameTest, TheTagSitsOnWhatIsSeenLeftOfTheButtonsAtTheRight) {
    const WindowRef window = addClaudeWindow(claudePid, {200, 150}, {1000, 600}, WindowFraming{shadow, true});
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    const Rect s = seen(window);
    EXPECT_EQ(panel().frame, makeRect(maxX(s) - 3 * CaptionButtons::buttonWidth - 8 - 60, maxY(s) - 19, 60, 13));
    EXPECT_TRUE(panel().visible);
}

TEST_F(WindowOverlayOwnFrameTest, TheDesktopsLayoutSaysWhereTheButtonsAre) {
    buttonLayout.layout = "close,minimize,maximize:";
    const WindowRef window = addClaudeWindow(claudePid, {200, 150}, {1000, 600}, WindowFraming{shadow, true});
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    const Rect s = seen(window);
    EXPECT_EQ(panel().frame, makeRect(maxX(s) - 68, maxY(s) - 19, 60, 13));  // nothing at the right to clear
}

TEST_F(WindowOverlayOwnFrameTest, AWindowFramedByItsManagerKeepsTheTagInItsCorner) {
    buttonLayout.layout = ":minimize,maximize,close";
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    const Rect w = screenFrame(window);
    EXPECT_EQ(panel().frame, makeRect(maxX(w) - 68, maxY(w) - 19, 60, 13));
}

TEST_F(WindowOverlayOwnFrameTest, AChangeOfTheFramingIsFollowed) {
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    const Rect before = panel().frame;
    // The window starts drawing its own frame (a theme change): reported as a move.
    accessibility.window(window).framing = WindowFraming{shadow, true};
    accessibility.emit(window, WindowEvent::moved);
    const Rect s = seen(window);
    EXPECT_NE(panel().frame, before);
    EXPECT_EQ(panel().frame, makeRect(maxX(s) - 3 * CaptionButtons::buttonWidth - 8 - 60, maxY(s) - 19, 60, 13));
}

TEST_F(WindowOverlayOwnFrameTest, ADropIsMeasuredFromWhatIsSeen) {
    const WindowRef window = addClaudeWindow(claudePid, {200, 150}, {1000, 600}, WindowFraming{shadow, true});
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    const Rect s = seen(window);
    // Dropped 20 points from the seen left edge and 100 below its top.
    panel().frame = makeRect(minX(s) + 20, maxY(s) - 100 - 13, 60, 13);
    overlay->windowDidMove();
    mainQueue.advance(WindowOverlay::dragSettleDelay);
    EXPECT_EQ(overlay->placement().corner, WindowOverlayCorner::topLeft);
    EXPECT_EQ(overlay->placement().insetX, 20);
    EXPECT_EQ(overlay->placement().insetY, 100);
}

}  // namespace
}  // namespace qv::test
