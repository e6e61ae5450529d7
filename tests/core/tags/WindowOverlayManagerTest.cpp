/*
 * Runs the overlay manager against fakes of accessibility, the window server, the panels and the
 * main queue, and checks when a profile gains, keeps or loses its tag. A test sets up windows,
 * hands over the profiles with deliver, moves the virtual queue on and reads the tags, the pending
 * names and the panel records. The manager also reads currentInfos back through a callback when
 * delayed work completes, so a test can change that list without delivering it and see which state
 * is used. Panel records stay in the list after their panels are destroyed, so indices run on
 * across rebuilds.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "core/profiles/ProfileColor.h"
#include "core/tags/WindowOverlayManager.h"
#include "core/tags/WindowOverlayPosition.h"
#include "tests/core/tags/OverlayFixture.h"
#include "tests/support/FakeStatusItem.h"

namespace qv::test {
namespace {

class WindowOverlayManagerTest : public ::testing::Test, protected OverlayFixture {
protected:
    // The members from here to displacedReports must stay ahead of the manager, because its
    // creation uses them or captures access to them; members are built in the order they are
    // declared.
    FakeAppearance appearance;
    std::vector<ProfileInfo> currentInfos;
    int prompts = 0;
    // One element for each report, holding all the names displaced at that moment, not just the
    // new one.
    std::vector<std::vector<std::string>> displacedReports;
    std::shared_ptr<WindowOverlayManager> manager = WindowOverlayManager::create(
        {ports, appearance, [this] { ++prompts; }, [this] { return currentInfos; },
         [this](const std::vector<std::string>& names) { displacedReports.push_back(names); }});

    // No pid makes a stopped profile, so running and pid cannot disagree.
    static ProfileInfo info(const std::string& name, std::optional<Pid> pid) {
        ProfileInfo i;
        i.profile.name = name;
        i.profile.codeDir = "/c/" + name;
        i.profile.appDir = "/a/" + name;
        i.running = pid.has_value();
        i.pid = pid;
        return i;
    }
    // What the controller does on a live-state change.
    void deliver(std::vector<ProfileInfo> infos) {
        // Stored first, so that the callback and the argument give the manager the same list. As
        // infos is taken by value, a test may pass currentInfos itself.
        currentInfos = std::move(infos);
        manager->updateWindowOverlays(currentInfos);
    }
    // True only once the attach is complete; a pending one does not count.
    bool hasTag(const std::string& name) const { return manager->windowOverlays().count(name) > 0; }
};

TEST_F(WindowOverlayManagerTest, OnlyDefaultRunningGetsNoTagAndNoPrompt) {
    addClaudeWindow(600);
    // Without permission a prompt would be due if either profile counted as eligible, so zero
    // prompts shows that neither does.
    accessibility.trusted = false;
    deliver({info("default", 600), info("work", std::nullopt)});
    EXPECT_TRUE(manager->windowOverlays().empty());
    EXPECT_TRUE(panels.panels.empty());
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(WindowOverlayManagerTest, ARunningProfileWithAWindowGetsItsTagAtOnceInItsColour) {
    // The default profile gets a window as well, so that its missing tag cannot be put down to
    // having nothing to attach to.
    addClaudeWindow(600, {0, 300}, {400, 300});
    addClaudeWindow(claudePid);
    deliver({info("default", 600), info("work", claudePid)});
    ASSERT_TRUE(hasTag("work"));
    EXPECT_FALSE(hasTag("default"));
    EXPECT_TRUE(manager->pendingWindowOverlays().empty());
    ASSERT_EQ(panels.panels.size(), 1u);
    EXPECT_TRUE(panels.panels[0]->visible);
    EXPECT_EQ(panels.panels[0]->drawing.color, ProfileColor::dotColor("work", false));
}

TEST_F(WindowOverlayManagerTest, WithoutPermissionOnePromptThenARecheckEveryTwoSecondsUntilGranted) {
    accessibility.trusted = false;
    addClaudeWindow(claudePid);
    addClaudeWindow(501);
    deliver({info("work", claudePid), info("home", 501)});
    deliver({info("work", claudePid), info("home", 501)});  // a second change before the re-check
    // Two profiles and two deliveries share one prompt and one re-check, not one for each.
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(mainQueue.pendingCount(), 1u);
    mainQueue.advance(2000ms);
    mainQueue.advance(2000ms);
    EXPECT_EQ(prompts, 1);
    // Each re-check that still finds no permission queues the next, so the count is back at one.
    EXPECT_EQ(mainQueue.pendingCount(), 1u);
    EXPECT_TRUE(manager->windowOverlays().empty());
    EXPECT_TRUE(panels.panels.empty());

    accessibility.trusted = true;
    // Granting the permission sends no signal here. The tags wait for the re-check due a full 2000
    // ms after the last, which the remaining 1 ms brings.
    mainQueue.advance(1999ms);
    EXPECT_TRUE(manager->windowOverlays().empty());
    mainQueue.advance(1ms);
    EXPECT_TRUE(hasTag("work"));
    EXPECT_TRUE(hasTag("home"));
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(WindowOverlayManagerTest, TheRechecksStopWhenNoEligibleProfileRuns) {
    accessibility.trusted = false;
    deliver({info("work", claudePid)});
    // Set without being delivered, so the re-check has to read the current profiles itself to
    // learn that it can stop.
    currentInfos = {info("work", std::nullopt)};
    mainQueue.advance(2000ms);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    EXPECT_EQ(prompts, 1);
}

TEST_F(WindowOverlayManagerTest, AChangeDuringAnAttachStartsNoSecondOne) {
    // There is no window yet, so the attach stays pending and goes on retrying.
    deliver({info("work", claudePid)});
    EXPECT_EQ(manager->pendingWindowOverlays(), std::set<std::string>{"work"});
    mainQueue.advance(500ms);
    deliver({info("work", claudePid)});
    deliver({info("work", claudePid)});
    EXPECT_EQ(mainQueue.pendingCount(), 1u);  // the one retry chain
    addClaudeWindow();
    // The next retry falls within these 250 ms and finds the window.
    mainQueue.advance(250ms);
    EXPECT_TRUE(hasTag("work"));
    EXPECT_TRUE(manager->pendingWindowOverlays().empty());
    EXPECT_EQ(panels.panels.size(), 1u);
}

TEST_F(WindowOverlayManagerTest, AProfileThatStopsBeforeItsAttachCompletesGetsNoTag) {
    // Delivered before the window exists, which leaves a gap in which the profile can stop.
    deliver({info("work", claudePid)});
    addClaudeWindow();
    currentInfos = {info("work", std::nullopt)};  // stopped; its change has not reached the tags yet
    // The retry finds the window and builds the overlay. The manager must then go by the profiles
    // as they are now, not as they were delivered, or a stopped profile would keep a tag.
    mainQueue.advance(250ms);
    ASSERT_EQ(panels.panels.size(), 1u);  // the overlay was built...
    EXPECT_TRUE(panels.panels[0]->destroyed);  // ...and dropped with its panel
    EXPECT_FALSE(panels.panels[0]->visible);
    EXPECT_TRUE(manager->windowOverlays().empty());
    EXPECT_TRUE(manager->pendingWindowOverlays().empty());
}

TEST_F(WindowOverlayManagerTest, AnAttachThatFindsNoWindowIsRetriedOnlyAtTheNextChange) {
    deliver({info("work", claudePid)});
    // Long enough for the retries to run out.
    mainQueue.advance(3000ms);
    EXPECT_TRUE(manager->windowOverlays().empty());
    // The name must leave the pending set, or the next delivery would take an attach to be under
    // way and start none.
    EXPECT_TRUE(manager->pendingWindowOverlays().empty());
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    addClaudeWindow();
    deliver({info("work", claudePid)});
    EXPECT_TRUE(hasTag("work"));
}

TEST_F(WindowOverlayManagerTest, AWithdrawnWindowDropsTheTagAndTheCopysNextWindowGetsOneAfresh) {
    const WindowRef first = addClaudeWindow();
    deliver({info("work", claudePid)});
    ASSERT_TRUE(hasTag("work"));
    // Hidden to the tray: the window leaves the copy's windows and reports its end.
    accessibility.windowsByPid[claudePid].clear();
    // The window was taken off the list before this event, so a search for another window of the
    // process finds none.
    accessibility.emit(first, WindowEvent::destroyed);
    EXPECT_FALSE(hasTag("work"));
    EXPECT_TRUE(panels.panels[0]->destroyed);
    mainQueue.runDue();  // the copy has no other window to take
    EXPECT_FALSE(hasTag("work"));

    // A window that is not the copy's changes nothing.
    server.notifyChange({makeRect(0, 0, 10, 10), true, 777});
    mainQueue.runDue();
    EXPECT_FALSE(hasTag("work"));
    EXPECT_EQ(panels.panels.size(), 1u);

    // Shown again (the same window, or another): a tag as at a new start.
    accessibility.windowsByPid[claudePid].push_back(first);
    // No profile change is delivered here: the window server's notice alone starts the new attach.
    // It comes twice before the queue runs, to check that the two are handled as one.
    server.notifyChange({makeRect(200, 150, 1000, 600), true, claudePid});
    server.notifyChange({makeRect(200, 150, 1000, 600), true, claudePid});
    mainQueue.runDue();
    ASSERT_TRUE(hasTag("work"));
    EXPECT_EQ(panels.panels.size(), 2u) << "one attach for the changes that came together";
    EXPECT_TRUE(panels.panels[1]->visible);
    EXPECT_TRUE(manager->pendingWindowOverlays().empty());
}

TEST_F(WindowOverlayManagerTest, AStoppedProfileLosesItsTagAndAChangedPidKeepsTheOldOne) {
    addClaudeWindow();
    deliver({info("work", claudePid)});
    auto overlay = manager->windowOverlays().at("work");
    // The new process has a window too, so keeping the old overlay is a choice and not for want of
    // a window.
    addClaudeWindow(900);
    deliver({info("work", 900)});
    EXPECT_EQ(manager->windowOverlays().at("work"), overlay);
    EXPECT_EQ(overlay->pid(), claudePid);
    // Gives up the test's own hold on the overlay, so that it cannot keep the panel alive when the
    // manager drops the tag.
    overlay.reset();
    deliver({info("work", std::nullopt)});
    EXPECT_TRUE(manager->windowOverlays().empty());
    EXPECT_TRUE(panels.panels[0]->destroyed);
}

TEST_F(WindowOverlayManagerTest, AStyleChangeRebuildsEveryTagInTheNewStyle) {
    addClaudeWindow(claudePid);
    addClaudeWindow(501, {300, 300});
    deliver({info("work", claudePid), info("home", 501)});
    ASSERT_EQ(panels.panels.size(), 2u);
    // The style is stored before the tags are removed and attached again, so the new ones are
    // built with it.
    WindowOverlayPosition(defaults).setStyle(WindowOverlayStyle::dot);
    manager->removeAllWindowOverlays();
    manager->updateWindowOverlays(currentInfos);
    ASSERT_EQ(panels.panels.size(), 4u);
    EXPECT_TRUE(panels.panels[0]->destroyed);
    EXPECT_TRUE(panels.panels[1]->destroyed);
    // Records 0 and 1 are the old panels; 2 and 3 are the rebuilt ones.
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(panels.panels[i]->drawing.shape, TagDrawing::Shape::dot);
        EXPECT_EQ(panels.panels[i]->frame.size, (Size{11, 11}));
        EXPECT_TRUE(panels.panels[i]->visible);
    }
}

TEST_F(WindowOverlayManagerTest, VisibilityRefreshReachesEveryTag) {
    addClaudeWindow(claudePid);
    // This window reaches 100 points further right than the first, which is ahead of it in the
    // list, so a tag at its top right is not covered by the first.
    addClaudeWindow(501, {300, 300});
    deliver({info("work", claudePid), info("home", 501)});
    // A window of another application comes to the front over both tags.
    server.windowList->insert(server.windowList->begin(), WindowListEntry{777, makeRect(0, 0, 1440, 900), 0, {}});
    manager->updateOverlayVisibility();
    EXPECT_FALSE(panels.panels[0]->visible);
    EXPECT_FALSE(panels.panels[1]->visible);
    // It goes behind: the next activation shows both again.
    std::rotate(server.windowList->begin(), server.windowList->begin() + 1, server.windowList->end());
    // The covering window is now last in the list, so the walk for each tag meets a window of its
    // own process first.
    manager->updateOverlayVisibility();
    EXPECT_TRUE(panels.panels[0]->visible);
    EXPECT_TRUE(panels.panels[1]->visible);
}

TEST_F(WindowOverlayManagerTest, AReconciliationThatChangesNothingLaysNoTagOut) {
    addClaudeWindow(claudePid);
    addClaudeWindow(501, {300, 300});
    deliver({info("default", 600), info("work", claudePid), info("home", 501)});
    ASSERT_TRUE(hasTag("work") && hasTag("home"));
    // Reads of the window list serve as the measure of layout work: an unchanged count means that
    // no tag was laid out.
    int reads = server.windowListReads;

    // The menu opened again; then default quit, which has no tag.
    deliver({info("default", 600), info("work", claudePid), info("home", 501)});
    deliver({info("default", std::nullopt), info("work", claudePid), info("home", 501)});
    EXPECT_EQ(server.windowListReads, reads);

    deliver({info("default", std::nullopt), info("work", claudePid), info("home", std::nullopt)});
    EXPECT_FALSE(hasTag("home"));
    EXPECT_GT(server.windowListReads, reads) << "home stopped";
    // Counted afresh, so that the attach below is not hidden by the reads made when home stopped.
    reads = server.windowListReads;
    deliver({info("default", std::nullopt), info("work", claudePid), info("home", 501)});
    EXPECT_TRUE(hasTag("home"));
    EXPECT_GT(server.windowListReads, reads) << "home runs again: a tag to attach";
}

TEST_F(WindowOverlayManagerTest, LateCompletionsAndRechecksDoNothingOnceTheManagerIsGone) {
    deliver({info("work", claudePid)});
    addClaudeWindow();
    // The attach is still waiting for its retry. The retry runs without the manager and builds a
    // panel, and its completion has to cope with the manager being gone, leaving the panel to be
    // destroyed.
    manager.reset();
    mainQueue.runUntilIdle();
    ASSERT_EQ(panels.panels.size(), 1u);
    EXPECT_TRUE(panels.panels[0]->destroyed);
}

TEST_F(WindowOverlayManagerTest, TagsMovedAwayAreToldInMenuOrderOnceEachChangeAndForgottenWithTheirTags) {
    addClaudeWindow(claudePid);
    addClaudeWindow(501, {300, 300});
    addClaudeWindow(502, {600, 100});
    deliver({info("work", claudePid), info("home", 501), info("play", 502)});
    ASSERT_EQ(panels.panels.size(), 3u);
    // Panels are built in the order the profiles were delivered: work, home, play.
    TagPanelRecord& work = *panels.panels[0];
    TagPanelRecord& play = *panels.panels[2];
    const auto awayFrom = [](const Rect& r) { return makeRect(r.origin.x + 400, r.origin.y, r.size.width, r.size.height); };

    // Play is moved before work, the reverse of the menu order, so the second report shows that
    // names are sorted by the menu and not by when they moved.
    FakeTagPanelFactory::report(play, awayFrom(play.frame));
    FakeTagPanelFactory::report(work, awayFrom(work.frame));
    FakeTagPanelFactory::report(work, awayFrom(work.frame));  // moved on again: nothing new to tell
    EXPECT_EQ(displacedReports, (std::vector<std::vector<std::string>>{{"play"}, {"work", "play"}}));
    EXPECT_EQ(manager->displacedTags(), (std::vector<std::string>{"work", "play"}));
    EXPECT_TRUE(panels.panels[1]->visible) << "home's tag was not moved";

    // A reconciliation that changes nothing tells nothing; a profile that stops takes its line away.
    deliver(currentInfos);
    // Still the two reports from the moves above.
    EXPECT_EQ(displacedReports.size(), 2u);
    deliver({info("work", std::nullopt), info("home", 501), info("play", 502)});
    EXPECT_EQ(displacedReports.back(), std::vector<std::string>{"play"});

    // A rebuild (a style change) tries the tag afresh, shown until it is moved again.
    manager->removeAllWindowOverlays();
    // Removing the tags also clears the displaced names, and that change is told as an empty list,
    // the fourth report.
    EXPECT_EQ(displacedReports.back(), std::vector<std::string>{});
    manager->updateWindowOverlays(currentInfos);
    EXPECT_TRUE(panels.panels.back()->visible);
    // Attaching the tags again adds no report, as none of them has been moved since.
    EXPECT_EQ(displacedReports.size(), 4u);
}

}  // namespace
}  // namespace qv::test
