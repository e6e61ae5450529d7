/*
 * Drives a tag overlay through fake windows, screens, defaults and a virtual main queue, and
 * checks where its panel is, whether it shows and what it saves. A test changes the fakes first
 * and then tells the overlay, by an accessibility event, a window-list notice or a direct refresh,
 * since the overlay reads them when told. Delayed work runs only when the test runs or advances
 * the queue, so times are exact. Panel frames are in screen coordinates, y upwards; the window
 * list counts y downwards from the primary screen's top, so the two are converted by its height,
 * 900.
 */
#include <gtest/gtest.h>

#include "core/tags/TagLayout.h"
#include "core/tags/WindowOverlay.h"
#include "tests/core/tags/OverlayFixture.h"

namespace qv::test {
namespace {

// GoogleTest builds a new fixture for each test, so windows, defaults, panel records and the
// virtual clock never carry over from one test to the next.
class WindowOverlayTest : public ::testing::Test, protected OverlayFixture {
protected:
    // The name picks the profile, and with it the defaults keys ending in ".work" that the tests
    // below set and look for. The result is null when no overlay could be set up.
    std::shared_ptr<WindowOverlay> make(const std::string& name = "work") {
        return WindowOverlay::create(ports, name, Color{0.2, 0.4, 0.8, 1}, claudePid);
    }
    // The newest panel record, so it needs a create that got as far as a panel. The record can
    // still be read after its overlay is gone, which the tests of destruction rely on.
    TagPanelRecord& panel() { return *panels.panels.back(); }
};

TEST_F(WindowOverlayTest, TheFirstLayoutPutsAShownChipAtTheTopRightOfTheFirstWindow) {
    const WindowRef window = addClaudeWindow();
    addClaudeWindow();  // a second window of the same copy is not followed
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->window(), window);
    EXPECT_EQ(panel().above, window);
    const Rect w = screenFrame(window);
    // 68 is the tag's width of 60 and a gap of 8; 19 is its height of 13 and a gap of 6. For a
    // window at (200, 150) of 1000 by 600 that gives (1132, 731).
    EXPECT_EQ(panel().frame, makeRect(maxX(w) - 68, maxY(w) - 19, 60, 13));
    EXPECT_TRUE(panel().visible);
    EXPECT_EQ(panel().drawing.shape, TagDrawing::Shape::chip);
    EXPECT_EQ(panel().drawing.text, "work");
    EXPECT_EQ(panel().drawing.color, (Color{0.2, 0.4, 0.8, 1}));
    // One observer for two windows: the second is not even listened to.
    EXPECT_EQ(accessibility.observers.size(), 1u);
}

TEST_F(WindowOverlayTest, NoWindowOrNoFrameOrNoScreenMeansNoOverlay) {
    EXPECT_FALSE(make());  // no window at all
    const WindowRef window = addClaudeWindow();
    // The window is there now, so it is the lack of a screen that fails the next attempt.
    server.screenList.clear();
    server.main.reset();
    EXPECT_FALSE(make());
    // This attempt had already made its panel; giving up must take the panel down again, unshown,
    // and not leave it behind.
    EXPECT_FALSE(panels.panels.back()->visible);
    EXPECT_TRUE(panels.panels.back()->destroyed);
    // A screen is back, so what is missing from here on is the window's frame.
    server.screenList = {{makeRect(0, 0, 1440, 900), makeRect(0, 0, 1440, 875)}};
    accessibility.windowStore.erase(window);  // listed but unreadable
    EXPECT_FALSE(make());
    // None of the three failed attempts left an observer behind.
    EXPECT_TRUE(accessibility.observers.empty());
}

TEST_F(WindowOverlayTest, AWindowOffEveryScreenGetsItsTagOnTheMainScreensVisibleFrame) {
    const ScreenInfo second{makeRect(1440, 0, 1920, 1080), makeRect(1440, 0, 1920, 1050)};
    server.screenList.push_back(second);
    // The main screen is not the primary here. The fallback takes the main screen's visible frame,
    // but y is still converted by the primary's height of 900, not by this one's 1080.
    server.main = second;
    addClaudeWindow(claudePid, {4000, 150});
    const auto overlay = make();
    ASSERT_TRUE(overlay);
    // Anchored far to the right, then pulled into the main screen's visible frame.
    EXPECT_EQ(panel().frame, makeRect(1440 + 1920 - 60, 900 - 150 - 6 - 13, 60, 13));
}

TEST_F(WindowOverlayTest, ATagOnTheSecondScreenStaysOnIt) {
    const ScreenInfo second{makeRect(1440, -180, 1920, 1080), makeRect(1440, -150, 1920, 1050)};
    server.screenList.push_back(second);
    // Lower than the primary's bottom edge: the tag at a bottom corner stays in the second screen.
    const WindowRef window = addClaudeWindow(claudePid, {1600, 400}, {800, 700});
    // Set before the overlay is made, so that its first layout already uses this corner.
    defaults.values["WindowOverlayCorner.work"] = std::string("bottomLeft");
    ASSERT_TRUE(make());
    EXPECT_EQ(screenFrame(window), makeRect(1600, -200, 800, 700));
    // The window's bottom edge, at 900 - 400 - 700 = -200, lies below the visible frame, which
    // starts at -150. The tag is raised to -150, and x keeps its gap of 8 from 1600.
    EXPECT_EQ(panel().frame, makeRect(1608, -150, 60, 13));
}

TEST_F(WindowOverlayTest, OfScreensStackedVerticallyTheTagTakesTheOneThatHoldsItsWindow) {
    // A screen above the primary one, spanning the same x.
    const ScreenInfo above{makeRect(0, 900, 1440, 900), makeRect(0, 900, 1440, 900)};
    server.screenList.push_back(above);
    // Window-list coordinates above the primary's top edge are negative.
    const WindowRef window = addClaudeWindow(claudePid, {200, -700}, {1000, 600});
    ASSERT_TRUE(make());
    // The top edge is at 900 + 700 = 1600 and the bottom at 1600 - 600 = 1000, wholly on the upper
    // screen.
    EXPECT_EQ(screenFrame(window), makeRect(200, 1000, 1000, 600));
    // At its own top-right corner, not pulled down into the primary's visible frame.
    EXPECT_EQ(panel().frame, makeRect(1200 - 68, 1600 - 19, 60, 13));
}

TEST_F(WindowOverlayTest, TheTagFollowsMovesAndResizesWithoutTakingThemForDrags) {
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    moveWindow(window, {300, 200});
    Rect w = screenFrame(window);
    EXPECT_EQ(panel().frame, makeRect(maxX(w) - 68, maxY(w) - 19, 60, 13));
    // The fakes hold the size twice, in the accessibility window and in the window list. Both
    // change before the event, so the layout it sets off finds them in agreement.
    accessibility.window(window).size = {500, 300};
    (*server.windowList)[0].bounds->size = {500, 300};
    accessibility.emit(window, WindowEvent::resized);
    w = screenFrame(window);
    EXPECT_EQ(panel().frame, makeRect(maxX(w) - 68, maxY(w) - 19, 60, 13));
    EXPECT_TRUE(panel().visible);
    // The panel reported each of these moves; none scheduled a settle.
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    // Had a followed move been taken for a drag, the corner would have been saved for the profile.
    EXPECT_FALSE(defaults.values.count("WindowOverlayCorner.work"));
}

TEST_F(WindowOverlayTest, MinimizingHidesAtOnceAndRestoringShowsAtTheSamePlace) {
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    const Rect before = panel().frame;
    accessibility.emit(window, WindowEvent::minimized);  // still listed: the notification alone hides it
    EXPECT_FALSE(panel().visible);
    // A refresh finds the window still in the list, yet must not show the tag: only the restored
    // event ends the minimized state.
    overlay->refreshVisibility();
    EXPECT_FALSE(panel().visible);
    accessibility.emit(window, WindowEvent::restored);
    EXPECT_TRUE(panel().visible);
    EXPECT_EQ(panel().frame, before);
}

TEST_F(WindowOverlayTest, ACoveredCornerHidesAndAnActivationAfterTheCoverMovesAwayShowsAgain) {
    addClaudeWindow();
    const auto overlay = make();
    // The tag at (1132, 731) becomes (1132, 156) in list coordinates. The cover starts at x 1182
    // and so hides only the last 10 points of it, which is enough. It goes to the front of the
    // list because earlier entries are above later ones.
    const Rect tagInList = TagLayout::flipped(panel().frame, 900);
    // A small window of another application over the tag only.
    server.windowList->insert(server.windowList->begin(),
                              WindowListEntry{777, makeRect(minX(tagInList) + 50, minY(tagInList) - 5, 40, 40), 0, {}});
    overlay->refreshVisibility();
    EXPECT_FALSE(panel().visible);
    (*server.windowList)[0].bounds->origin = {0, 0};
    // The other window is still first in the list; only its place, now clear of the tag, has
    // changed.
    overlay->refreshVisibility();
    EXPECT_TRUE(panel().visible);
}

TEST_F(WindowOverlayTest, ChangesOfTheWindowListOverTheTagReCheckItOnceOnTheMainQueue) {
    addClaudeWindow();
    const auto overlay = make();
    const Rect tagInList = TagLayout::flipped(panel().frame, 900);
    const Rect cover = makeRect(minX(tagInList) + 50, minY(tagInList) - 5, 40, 40);
    server.windowList->insert(server.windowList->begin(), WindowListEntry{777, cover, 0, {}});
    // Counted before the notices, so that a read made inside one of them would show up in the
    // total below.
    const int reads = server.windowListReads;
    // Mapped, then raised: two changes that arrive together.
    server.notifyChange({cover, true, 777});
    server.notifyChange({cover, false, 777});
    EXPECT_TRUE(panel().visible) << "re-checked on the main queue, not inside the notice";
    EXPECT_EQ(mainQueue.pendingCount(), 1u);
    mainQueue.runDue();
    EXPECT_FALSE(panel().visible);
    EXPECT_EQ(server.windowListReads, reads + 1);

    // The cover moves away: no activation, no refresh from outside.
    (*server.windowList)[0].bounds->origin = {0, 0};
    // The notice spans the cover's old and new places. It has to reach the tag, since a notice
    // that misses it sets off no check, as a later test shows.
    server.notifyChange({makeRect(0, 0, minX(cover) + 40, minY(cover) + 40), false, 777});
    mainQueue.runDue();
    EXPECT_TRUE(panel().visible);
}

TEST_F(WindowOverlayTest, AChangeOverATagBeingDraggedLeavesItUnderThePointerUntilItSettles) {
    addClaudeWindow();
    const auto overlay = make();
    const Rect dropped = makeRect(300, 500, 60, 13);
    // The panel is placed by hand and the overlay told directly, as the window system would after
    // a drag.
    panel().frame = dropped;
    overlay->windowDidMove();  // the user's drag
    server.notifyChange({makeRect(0, 0, 1440, 900), false, 777});
    mainQueue.runDue();
    // A layout here would have pulled the tag back to its saved corner, out from under the
    // pointer.
    EXPECT_EQ(panel().frame, dropped);
    mainQueue.advance(200ms);  // the settle lays it out from where it was dropped
    EXPECT_EQ(WindowOverlayPlacement::load(defaults, "work"), overlay->placement());
    // The centre, (330, 506.5), is 130 from the window's left edge and 243.5 from its top, the
    // next nearest.
    EXPECT_TRUE(overlay->placement().isVertical) << "dropped nearer the left edge than the bottom";
}

TEST_F(WindowOverlayTest, ChangesAwayFromTheTagOrOfTheAgentsOwnWindowsLeaveItAlone) {
    addClaudeWindow();
    const auto overlay = make();
    const Rect tagInList = TagLayout::flipped(panel().frame, 900);
    // Far from the tag, which is near (1132, 156) in list coordinates.
    server.notifyChange({makeRect(0, 700, 100, 100), true, 777});
    // The area is exactly the tag's own, so only the process id can rule this notice out.
    server.notifyChange({tagInList, false, agentPid});  // a tag, dragged over it
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(WindowOverlayTest, AWindowOnAnotherDesktopIsNotListedAndItsTagHides) {
    addClaudeWindow();
    const auto overlay = make();
    // The window can still be read through accessibility; being absent from the list is enough to
    // hide its tag.
    server.windowList->clear();
    overlay->refreshVisibility();
    EXPECT_FALSE(panel().visible);
}

TEST_F(WindowOverlayTest, ADestroyedWindowHidesTheTagAndLaterLayoutsKeepItHidden) {
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    int gone = 0;
    overlay->setWindowGoneHandler([&] { ++gone; });
    accessibility.emit(window, WindowEvent::destroyed);
    EXPECT_FALSE(panel().visible);
    EXPECT_EQ(gone, 1);
    // The refresh now meets a window whose frame can no longer be read.
    accessibility.windowStore.erase(window);
    overlay->refreshVisibility();
    EXPECT_FALSE(panel().visible);
}

TEST_F(WindowOverlayTest, AWithdrawnWindowsTagStaysHiddenThoughTheWindowIsStillReadable) {
    // Withdrawn, not destroyed: its frame can still be read, and the same id may be mapped again.
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    accessibility.emit(window, WindowEvent::destroyed);
    // Both ways to a new check are tried, the direct refresh and a notice across the whole screen.
    // Neither may undo the destroyed event, although the window is still listed.
    overlay->refreshVisibility();
    server.notifyChange({makeRect(0, 0, 1440, 900), true, claudePid});
    mainQueue.runDue();
    EXPECT_FALSE(panel().visible);
}

TEST_F(WindowOverlayTest, DestroyingTheOverlayHidesThePanelRemovesTheObserverAndCancelsASettle) {
    addClaudeWindow();
    auto overlay = make();
    FakeTagPanelFactory::drag(panel(), makeRect(300, 300, 60, 13));
    // The drag's settle is waiting, so there is something for the destruction to cancel.
    ASSERT_EQ(mainQueue.pendingCount(), 1u);
    overlay.reset();
    EXPECT_TRUE(panel().destroyed);
    EXPECT_FALSE(panel().visible);
    EXPECT_TRUE(accessibility.observers.empty());
    // Runs whatever is left in the queue: a settle that outlived its overlay would save a
    // placement here.
    mainQueue.runUntilIdle();
    EXPECT_TRUE(defaults.values.empty());
}

TEST_F(WindowOverlayTest, TheStyleIsReadAtEveryLayout) {
    const WindowRef window = addClaudeWindow();
    defaults.values["WindowOverlayVertical.work"] = true;
    const auto overlay = make();
    EXPECT_EQ(panel().frame.size, (Size{13, 60}));
    // This key has no profile suffix, unlike the vertical one. Nothing announces the change; the
    // next layout, set off by the move, picks it up.
    defaults.values["WindowOverlayStyle"] = std::string("dot");
    moveWindow(window, {210, 150});
    EXPECT_EQ(panel().frame.size, (Size{11, 11}));
    EXPECT_EQ(panel().drawing.shape, TagDrawing::Shape::dot);
    // The vertical setting is still true in the defaults, but a dot is not turned.
    EXPECT_FALSE(overlay->tagView().isVertical);
}

// attach: at most 13 attempts, 0.25 s apart.
struct AttachResult {
    int calls = 0;
    std::shared_ptr<WindowOverlay> overlay;
    // Below any time the queue gives, so a completion at time zero can be told from none.
    Delay at{-1};
    // The completion: records each call with the virtual time it came at.
    WindowOverlay::Completion recorder(VirtualMainQueue& queue) {
        // Holds this result and the queue by reference: both must stay in place until the
        // completion has come or can no longer come.
        return [this, &queue](std::shared_ptr<WindowOverlay> delivered) {
            ++calls;
            overlay = std::move(delivered);
            at = queue.now();
        };
    }
};

TEST_F(WindowOverlayTest, AttachSucceedsOnALaterAttemptWhenTheWindowAppearsAfterTwoSeconds) {
    AttachResult result;
    WindowOverlay::attach(ports, "work", {}, claudePid, WindowOverlay::defaultAttempts, result.recorder(mainQueue));
    mainQueue.advance(1999ms);
    EXPECT_EQ(result.calls, 0);
    // Added 1 ms before the attempt due at 8 x 250 = 2000 ms, so that attempt is the first to find
    // it.
    addClaudeWindow();
    mainQueue.advance(1ms);
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.overlay);
    EXPECT_EQ(result.at, 2000ms);
    // No further attempt may run after a success and deliver a second overlay.
    mainQueue.runUntilIdle();
    EXPECT_EQ(result.calls, 1);
}

TEST_F(WindowOverlayTest, AttachReportsNoneAfterThreeSecondsWithoutAWindow) {
    AttachResult result;
    WindowOverlay::attach(ports, "work", {}, claudePid, WindowOverlay::defaultAttempts, result.recorder(mainQueue));
    mainQueue.advance(2999ms);
    EXPECT_EQ(result.calls, 0);
    // The first attempt is made at once and twelve waits of 250 ms follow, so the thirteenth comes
    // at 3000 ms.
    mainQueue.advance(1ms);
    EXPECT_EQ(result.calls, 1);
    EXPECT_FALSE(result.overlay);
    EXPECT_EQ(result.at, 3000ms);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    EXPECT_TRUE(panels.panels.empty());  // no attempt got as far as a panel
}

TEST_F(WindowOverlayTest, AttachWithAWindowCompletesAtOnceAndWithNoAttemptsLeftReportsNoneAtOnce) {
    AttachResult none;
    // The queue is not run before the checks: the completion is called before attach returns,
    // which a caller must be ready for.
    WindowOverlay::attach(ports, "work", {}, claudePid, 0, none.recorder(mainQueue));
    EXPECT_EQ(none.calls, 1);
    EXPECT_FALSE(none.overlay);
    addClaudeWindow();
    AttachResult now;
    WindowOverlay::attach(ports, "work", {}, claudePid, 12, now.recorder(mainQueue));
    EXPECT_EQ(now.calls, 1);
    EXPECT_TRUE(now.overlay);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

// Dragging.
TEST_F(WindowOverlayTest, AOneSecondDragSavesOnce200msAfterTheLastMove) {
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    const Rect w = screenFrame(window);  // (200, 150, 1000, 600)
    // Each move must restart the 200 ms wait. If the first move's wait ran on, the save would come
    // at step 12, when 13 x 16 = 208 ms have passed.
    for (int step = 0; step <= 60; ++step) {
        // From the top-right towards the middle of the left edge.
        const double t = step / 60.0;
        FakeTagPanelFactory::drag(panel(), makeRect(1132 - t * (1132 - 205), 731 - t * (731 - 420), 60, 13));
        mainQueue.advance(16ms);
        EXPECT_FALSE(defaults.values.count("WindowOverlayCorner.work")) << step;
    }
    // The loop's last step already spent 16 ms, so this makes 199.
    mainQueue.advance(183ms);
    EXPECT_FALSE(defaults.values.count("WindowOverlayCorner.work"));
    mainQueue.advance(1ms);  // 200 ms after the last move
    ASSERT_TRUE(defaults.values.count("WindowOverlayCorner.work"));
    EXPECT_EQ(defaults.writes, 4);  // one save: the four keys
    // Dropped with its centre at (235, 426.5), just below the middle of the left
    // edge: nearer that edge than the top or bottom.
    EXPECT_EQ(overlay->placement(), (WindowOverlayPlacement{WindowOverlayCorner::bottomLeft, 5, 270, true}));
    // The insets come from the dropped frame's origin, (205, 420), less the window's, (200, 150).
    // What was saved must read back the same.
    EXPECT_EQ(WindowOverlayPlacement::load(defaults, "work"), overlay->placement());
    // Laid out again: turned, anchored at the left edge.
    EXPECT_EQ(panel().frame, makeRect(minX(w) + 5, minY(w) + 270, 13, 60));
    EXPECT_EQ(panel().drawing.quarterTurns, 1);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(WindowOverlayTest, ASettleWhoseWindowHasGoneForgetsTheDrag) {
    const WindowRef window = addClaudeWindow();
    const auto overlay = make();
    const Rect dropped = makeRect(400, 400, 60, 13);
    FakeTagPanelFactory::drag(panel(), dropped);
    accessibility.windowStore.erase(window);
    // The settle comes due but has no window frame to measure from, so it saves nothing and leaves
    // the panel where it was dropped.
    mainQueue.advance(200ms);
    EXPECT_TRUE(defaults.values.empty());
    EXPECT_EQ(panel().frame, dropped);
    EXPECT_EQ(overlay->placement(), WindowOverlayPlacement{});
}

TEST_F(WindowOverlayTest, ASavedPlacementIsUsedByTheNextOverlayOfTheProfileOnly) {
    addClaudeWindow();
    auto overlay = make();
    FakeTagPanelFactory::drag(panel(), makeRect(250, 160, 60, 13));  // near the bottom-left corner
    mainQueue.advance(200ms);
    const auto saved = overlay->placement();
    EXPECT_EQ(saved.corner, WindowOverlayCorner::bottomLeft);
    // With the first overlay gone, only the defaults can hand the placement on.
    overlay.reset();
    const auto again = make();
    EXPECT_EQ(again->placement(), saved);
    // Another profile on the same window reads its own keys, finds none and starts from the
    // default placement.
    EXPECT_EQ(make("home")->placement(), WindowOverlayPlacement{});
}

}  // namespace
}  // namespace qv::test
