// A shown tag read back from the window system: moved away by something else, it is hidden for
// good and told once; where it was put (or a pixel or two off), or read while a frame of the
// agent's own was on its way, it stays.
#include <gtest/gtest.h>

#include "core/tags/WindowOverlay.h"
#include "tests/core/tags/OverlayFixture.h"

namespace qv::test {
namespace {

class WindowOverlayReadBackTest : public ::testing::Test, protected OverlayFixture {
protected:
    std::shared_ptr<WindowOverlay> make() {
        auto overlay = WindowOverlay::create(ports, "work", Color{0.2, 0.4, 0.8, 1}, claudePid);
        if (overlay) overlay->setDisplacedHandler([this] { ++displacedReports; });
        return overlay;
    }
    TagPanelRecord& panel() { return *panels.panels.back(); }
    void read(const Rect& seen, bool current = true) { FakeTagPanelFactory::report(panel(), seen, current); }
    static Rect shifted(const Rect& r, double dx, double dy) {
        return makeRect(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
    }
    int displacedReports = 0;
};

TEST_F(WindowOverlayReadBackTest, ATagMovedAwayIsHiddenForGoodAndToldOnce) {
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(panel().visible);

    read(shifted(panel().frame, -300, -250));
    EXPECT_FALSE(panel().visible);
    EXPECT_TRUE(overlay->isDisplaced());
    EXPECT_EQ(displacedReports, 1);

    // Later layouts (its window moved, an activation) follow the window but never show it again,
    // and later readings tell nothing more.
    moveWindow(window, {300, 220});
    overlay->refreshVisibility();
    const Rect w = screenFrame(window);
    EXPECT_EQ(panel().frame, makeRect(maxX(w) - 68, maxY(w) - 19, 60, 13));
    EXPECT_FALSE(panel().visible);
    read(shifted(panel().frame, 40, 0));
    read(panel().frame);
    EXPECT_FALSE(panel().visible);
    EXPECT_EQ(displacedReports, 1);
}

TEST_F(WindowOverlayReadBackTest, ATagReadWhereItWasPutOrAPixelOrTwoOffStaysShown) {
    addClaudeWindow();
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->confirmedFrame(), std::nullopt);

    const Rect seen = makeRect(panel().frame.origin.x + 1.5, panel().frame.origin.y - 2, 61, 13);
    read(seen);
    EXPECT_TRUE(panel().visible);
    EXPECT_FALSE(overlay->isDisplaced());
    EXPECT_EQ(overlay->confirmedFrame(), seen);
    EXPECT_EQ(displacedReports, 0);
}

TEST_F(WindowOverlayReadBackTest, AReadingTakenWhileTheWindowsMoveWasOnItsWayIsNoMoveOfTheTag) {
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    const Rect before = panel().frame;

    // The window moves; the tag is laid out at its new place before the window system has
    // reported the old one.
    moveWindow(window, {500, 300});
    const Rect now = panel().frame;
    ASSERT_NE(now, before);
    read(before, false);
    EXPECT_TRUE(panel().visible);
    EXPECT_FALSE(overlay->isDisplaced());
    EXPECT_EQ(overlay->confirmedFrame(), std::nullopt) << "a reading from before the layout confirmed it";

    read(now);
    EXPECT_TRUE(panel().visible);
    EXPECT_EQ(overlay->confirmedFrame(), now);
    EXPECT_EQ(displacedReports, 0);
}

TEST_F(WindowOverlayReadBackTest, TheUsersDragIsWhereTheTagIsMeantToBe) {
    addClaudeWindow();
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    const Rect dropped = makeRect(300, 500, 60, 13);
    FakeTagPanelFactory::drag(panel(), dropped);
    read(dropped);
    EXPECT_TRUE(panel().visible);
    EXPECT_FALSE(overlay->isDisplaced());
    EXPECT_EQ(overlay->confirmedFrame(), dropped);
}

TEST_F(WindowOverlayReadBackTest, AHiddenTagIsNotJudged) {
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    accessibility.emit(window, WindowEvent::minimized);
    ASSERT_FALSE(panel().visible);
    read(shifted(panel().frame, 200, 200));
    EXPECT_FALSE(overlay->isDisplaced());
    accessibility.emit(window, WindowEvent::restored);
    EXPECT_TRUE(panel().visible);
    EXPECT_EQ(displacedReports, 0);
}

TEST_F(WindowOverlayReadBackTest, AGoneOverlayNoLongerListensToItsPanel) {
    addClaudeWindow();
    auto overlay = make();
    ASSERT_TRUE(overlay);
    overlay.reset();
    EXPECT_FALSE(panel().onPlacement);
}

}  // namespace
}  // namespace qv::test
