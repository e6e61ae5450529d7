/*
 * Plays clicks on status menu items through the controller and checks which copies get started,
 * quit or focused, and what the windows and alerts are given. A test sets up profiles and running
 * copies, calls start, looks an item up and chooses it, then moves the main queue by hand. Looking
 * an item up opens the menu, which reconciles; choosing it acts without another reading. The
 * running state a test sees therefore lags behind the processes until a later reconcile, queued by
 * the action, has run. The last fixture takes away the launcher's hook, so that a launch leaves no
 * copy behind.
 */
#include <set>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/core/menubar/MenuBarHarness.h"

namespace qv::test {
namespace {

class MenuActionsTest : public ::testing::Test, protected MenuBarHarness {
protected:
    // Goes from the controller's current list to the fake behind the pid, so the profile must be
    // listed as running when this is called. The unchecked cast holds because the harness fills
    // the workspace with fakes.
    std::shared_ptr<FakeRunningApplication> app(const std::string& name) {
        return std::static_pointer_cast<FakeRunningApplication>(
            workspace.runningApplication(*info(name)->pid));
    }
    // Counts polite and forced requests together, so a zero rules out both ways of ending a copy.
    int terminateRequestsToAnyCopy() const {
        int requests = 0;
        for (const auto& [pid, a] : workspace.applications)
            requests += a->terminateRequests + a->forceTerminateRequests;
        return requests;
    }
};

TEST_F(MenuActionsTest, SwitchQuitsTheOthersAtOnceAndStartsAfterTheLastHasEnded) {
    const auto defaultCopy = run("default");
    const auto homeCopy = run("home");
    profile("work");
    start();
    // A copy made by run otherwise ends as soon as it is asked to. Here both must stay until exit
    // is called, so that the two quits complete at different times.
    defaultCopy->endsOnTerminate = false;
    homeCopy->endsOnTerminate = false;

    choose(profileItem("work"));
    EXPECT_EQ(defaultCopy->terminateRequests, 1);
    EXPECT_EQ(homeCopy->terminateRequests, 1);
    // The choice is recorded at the click, before any copy has ended or started.
    EXPECT_EQ(liveState().lastActiveName(), "work");

    mainQueue.advance(500ms);
    exit(homeCopy);
    mainQueue.advance(500ms);  // home's quit has completed, default's has not
    // One second after the click only one of the two quits is complete; starting now would run
    // work beside the default copy.
    EXPECT_TRUE(launcher.launches.empty());

    exit(defaultCopy);
    mainQueue.advance(250ms);  // the next poll sees it gone and the start is queued and run
    EXPECT_EQ(launchedProfiles(), std::vector<std::string>{"work"});
    EXPECT_EQ(launcher.launches[0].arguments,
              std::vector<std::string>{"--user-data-dir=" + profile("work").appDir});
    ASSERT_TRUE(launcher.launches[0].environment.has_value());
    // The argument selects the desktop data directory and the variable the Claude Code one. A
    // launch with only one of them would mix two profiles' data.
    EXPECT_NE(std::find(launcher.launches[0].environment->begin(), launcher.launches[0].environment->end(),
                        std::pair<std::string, std::string>{"CLAUDE_CONFIG_DIR", profile("work").codeDir}),
              launcher.launches[0].environment->end());

    // Live state follows 0.3 s after the launch.
    EXPECT_FALSE(isRunning("work"));
    mainQueue.advance(299ms);
    EXPECT_FALSE(isRunning("work"));
    mainQueue.advance(1ms);
    EXPECT_TRUE(isRunning("work"));
    EXPECT_FALSE(isRunning("default"));
    EXPECT_FALSE(isRunning("home"));
}

TEST_F(MenuActionsTest, SwitchStartsAnywayWhenAQuitIsHeldUpByADialog) {
    const auto homeCopy = run("home");
    profile("work");
    start();
    homeCopy->endsOnTerminate = false;  // home shows a dialog and keeps its window

    choose(profileItem("work"));
    mainQueue.advance(9900ms);
    EXPECT_TRUE(launcher.launches.empty());
    mainQueue.advance(100ms);  // ten seconds: blockedByOwnDialog
    EXPECT_EQ(launchedProfiles(), std::vector<std::string>{"work"});
    // A held-up quit is never turned into a forced one: the switch goes on and leaves home running
    // beside work.
    EXPECT_EQ(homeCopy->forceTerminateRequests, 0);

    mainQueue.advance(300ms);
    EXPECT_TRUE(isRunning("work"));
    EXPECT_TRUE(isRunning("home"));
}

TEST_F(MenuActionsTest, WhatAClickDoesPerCase) {
    struct Case {
        const char* what;
        std::vector<std::string> running;
        bool shift;
        bool focused;                       // "work" was brought to the front
        std::vector<std::string> launched;  // profiles started
        int quitRequests;
        std::set<std::string> runningAfter;
    };
    // A plain click quits the others only when the profile has to be started. With home alone
    // running it sends 1 quit request and starts work; with work and home both running it brings
    // work forward, sends 0 and leaves home alone. With shift held, a stopped work starts beside
    // default and home, so three copies run afterwards.
    const Case cases[] = {
        {"plain click, nothing runs", {}, false, false, {"work"}, 0, {"work"}},
        {"plain click, one other runs", {"home"}, false, false, {"work"}, 1, {"work"}},
        {"plain click on a running profile", {"work", "home"}, false, true, {}, 0, {"work", "home"}},
        {"plain click on the only running profile", {"work"}, false, true, {}, 0, {"work"}},
        {"shift-click on a stopped profile",
         {"default", "home"},
         true,
         false,
         {"work"},
         0,
         {"default", "home", "work"}},
        {"shift-click on a running profile", {"work", "home"}, true, true, {}, 0, {"work", "home"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness for each row starts the launch, quit and activation counters from zero;
        // the fixture's own harness is not used here.
        MenuBarHarness h;
        h.profile("work");
        h.profile("home");
        for (const auto& name : c.running) h.run(name);
        h.start();
        h.choose(h.profileItem("work"), c.shift);
        // Runs the quit polls, the launch and the reconcile 0.3 s after it, so the list read below
        // is the settled one.
        h.mainQueue.runUntilIdle();

        EXPECT_EQ(h.liveState().lastActiveName(), "work");
        EXPECT_EQ(h.launchedProfiles(), c.launched);
        int quits = 0;
        // An ended copy stays in applications, so the request that ended it is still counted.
        for (const auto& [pid, a] : h.workspace.applications) quits += a->terminateRequests;
        EXPECT_EQ(quits, c.quitRequests);
        if (c.focused) {
            const Pid pid = *h.info("work")->pid;
            EXPECT_EQ(h.workspace.applications.at(pid)->activations, 1);
            // Activating the application is not enough: its first window has to be raised as well,
            // once.
            EXPECT_EQ(h.accessibility.window(h.accessibility.windowsByPid.at(pid).front()).raises, 1);
        }
        std::set<std::string> runningAfter;
        for (const auto& i : h.controller->currentInfos())
            if (i.running) runningAfter.insert(i.profile.name);
        EXPECT_EQ(runningAfter, c.runningAfter);
    }
}

TEST_F(MenuActionsTest, OpenAlongsideDoesWhatAShiftClickDoes) {
    for (const bool workRuns : {false, true}) {
        SCOPED_TRACE(workRuns ? "work runs" : "work is stopped");
        MenuBarHarness h;
        h.profile("work");
        h.profile("home");
        h.run("home");
        if (workRuns) h.run("work");
        // Shift cannot be reported here, so the submenu item has to bring about the same result by
        // itself.
        h.statusItem.reportsModifiers = false;
        h.start();
        // Stays blank if the submenu has no entry for work, which is why the running case below
        // fills in both the action and the name.
        MenuItem alongside;
        const MenuItem submenu = h.itemTitled("Open Alongside");
        for (const auto& sub : submenu.submenu.value_or(std::vector<MenuItem>{}))
            if (sub.representedObject == "work") alongside = sub;
        if (workRuns) {
            EXPECT_EQ(alongside.action, MenuAction::none) << "a running profile is not offered";
            alongside.action = MenuAction::openAlongside;  // an item left from an earlier opening
            alongside.representedObject = "work";
        }
        ASSERT_EQ(alongside.action, MenuAction::openAlongside);

        h.choose(alongside);
        h.mainQueue.runUntilIdle();

        EXPECT_EQ(h.liveState().lastActiveName(), "work");
        EXPECT_EQ(h.launchedProfiles(), workRuns ? std::vector<std::string>{} : std::vector<std::string>{"work"});
        for (const auto& [pid, a] : h.workspace.applications) EXPECT_EQ(a->terminateRequests, 0);
        if (workRuns) {
            EXPECT_EQ(h.workspace.applications.at(*h.info("work")->pid)->activations, 1);
        }
        std::set<std::string> runningAfter;
        for (const auto& i : h.controller->currentInfos())
            if (i.running) runningAfter.insert(i.profile.name);
        EXPECT_EQ(runningAfter, (std::set<std::string>{"home", "work"}));
    }
}

TEST_F(MenuActionsTest, FocusReconcilesAsSoonAsItCompletes) {
    run("work");
    start();
    // Taken before the item is looked up, so the update from opening the menu counts as the first
    // and the one after the focus as the second.
    const auto updates = manageWindow.updates.size();
    choose(profileItem("work"));
    EXPECT_EQ(manageWindow.updates.size(), updates + 1);  // only the menu's own reconcile so far
    // Runs what is due without moving time: a focus is followed by its reconcile directly, not
    // after the 0.3 s that a launch waits.
    mainQueue.runDue();
    EXPECT_EQ(manageWindow.updates.size(), updates + 2);
}

TEST_F(MenuActionsTest, StaleItemsDoNothing) {
    run("home");
    profile("work");
    start();
    const MenuItem pickWork = profileItem("work");
    const MenuItem closeHome = closeItem("home");

    // Deleted in the Manage window after the menu was built.
    store.deleteProfile("work");
    // The file of home goes while its copy still runs, so closeHome names a live process but no
    // profile. It must not quit that copy.
    std::filesystem::remove(store.root() + "/home.json");
    manageWindow.profilesChanged();
    const auto pending = mainQueue.pendingCount();

    choose(pickWork);
    choose(closeHome);
    MenuItem noName = pickWork;
    // An item without a name is the third stale case: there is no profile to look up at all.
    noName.representedObject.reset();
    choose(noName);

    EXPECT_EQ(liveState().lastActiveName(), "default");
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(terminateRequestsToAnyCopy(), 0);
    // An unchanged count shows that no quit, launch or later reconcile was queued either.
    EXPECT_EQ(mainQueue.pendingCount(), pending);
}

TEST_F(MenuActionsTest, CloseProfileQuitsItAndReconciles) {
    const auto homeCopy = run("home");
    run("work");
    start();
    choose(closeItem("home"));
    EXPECT_EQ(homeCopy->terminateRequests, 1);
    EXPECT_EQ(app("work")->terminateRequests, 0);
    // The copy has already ended, but isRunning reads the controller's list, which changes only
    // with the reconcile waiting on the queue.
    EXPECT_TRUE(isRunning("home"));
    mainQueue.runDue();
    EXPECT_FALSE(isRunning("home"));
    EXPECT_TRUE(isRunning("work"));
    // Closing a profile does not make it, or the one left running, the last active.
    EXPECT_EQ(liveState().lastActiveName(), "default");
}

TEST_F(MenuActionsTest, CloseProfileThatStoppedMeanwhileStillReconciles) {
    const auto homeCopy = run("home");
    start();
    const MenuItem closeHome = closeItem("home");
    exit(homeCopy);
    workspace.applications.erase(homeCopy->pid());  // gone: the quit completes as alreadyGone

    choose(closeHome);
    EXPECT_TRUE(isRunning("home"));  // the list is from the menu's opening
    mainQueue.runDue();
    EXPECT_FALSE(isRunning("home"));
}

TEST_F(MenuActionsTest, QuitClaudeEndsEveryCopyAndReconciles) {
    run("default");
    run("home");
    run("work");
    start();
    choose(itemTitled("Quit Claude"));
    mainQueue.runUntilIdle();
    // Exactly one request each: the ended copies are still in the map, so a repeated request would
    // show.
    for (const auto& [pid, a] : workspace.applications) EXPECT_EQ(a->terminateRequests, 1);
    for (const auto& i : controller->currentInfos()) EXPECT_FALSE(i.running) << i.profile.name;
    EXPECT_EQ(statusItem.toolTip, "Claude not running");
}

TEST_F(MenuActionsTest, QuitSelfLeavesEveryCopyRunning) {
    run("default");
    run("work");
    start();
    choose(itemTitled("Quit quillvesper"));
    mainQueue.runUntilIdle();
    EXPECT_EQ(application.terminations, 1);
    EXPECT_EQ(terminateRequestsToAnyCopy(), 0);
    // Checked in the process table as well, since the request counters alone would miss a copy
    // that ended some other way.
    EXPECT_EQ(processes.processes.size(), 2u);
}

TEST_F(MenuActionsTest, ManageAndAboutGiveTheListThenShowTheWindow) {
    run("work");
    start();
    // Drops the calls made during start, so that the sequence below begins with the first lookup.
    manageWindow.calls.clear();
    choose(itemTitled("Manage Profiles\u2026"));
    choose(itemTitled("About quillvesper"));
    // Each opening of the menu reconciles (one update), then the action updates and shows.
    EXPECT_EQ(manageWindow.calls,
              (std::vector<std::string>{"update", "update", "show", "update", "update", "show"}));
    // Manage names no tab, while About asks for its own.
    EXPECT_EQ(manageWindow.shown,
              (std::vector<std::optional<ManageWindow::Tab>>{std::nullopt, ManageWindow::Tab::about}));
    EXPECT_EQ(manageWindow.updates.back(), controller->currentInfos());
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The program at Claude's place dies at once (Chromium run as root without --no-sandbox, say).
class FailedStartFromTheMenuTest : public MenuActionsTest {
protected:
    void SetUp() override {
        profile("work");
        start();
        launcher.onLaunch = nullptr;  // no copy ever comes
        // Alerts shown up to here belong to the setup; alertsSince leaves them out.
        before = alerts.shown.size();
    }
    // Returns copies, so a result taken earlier keeps its contents when later alerts are appended.
    std::vector<AlertDescription> alertsSince() const {
        return {alerts.shown.begin() + static_cast<std::ptrdiff_t>(before), alerts.shown.end()};
    }
    std::size_t before = 0;
};

TEST_F(FailedStartFromTheMenuTest, ACopyThatDiesAtOnceIsToldInOneAlertWithItsLastWords) {
    choose(profileItem("work"));
    mainQueue.advance(100ms);
    // The program ends 100 ms after its launch, before the live state is read again at 0.3 s. The
    // signal's number and name and the last output line must all reach the alert.
    launcher.end(launcher.lastStarted, {std::nullopt, 5, "SIGTRAP", {"Running as root without --no-sandbox is not supported."}});

    const auto shown = alertsSince();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].messageText, "Claude Desktop didn't start for work");
    EXPECT_NE(shown[0].informativeText.find("signal 5 (SIGTRAP)"), std::string::npos) << shown[0].informativeText;
    EXPECT_NE(shown[0].informativeText.find("Running as root without --no-sandbox"), std::string::npos);

    mainQueue.advance(30s);
    EXPECT_EQ(alertsSince().size(), 1u) << "told once";
    EXPECT_FALSE(isRunning("work"));
}

TEST_F(FailedStartFromTheMenuTest, AProgramThatCannotRunIsToldAtOnce) {
    launcher.succeeds = false;
    launcher.failure = "Exec format error";

    choose(profileItem("work"));

    // The queue has not run yet: with no copy to quit, the launch is tried inside the click and
    // its failure is told there.
    const auto shown = alertsSince();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].informativeText, binary + " could not be run: Exec format error.");
    mainQueue.advance(30s);
    EXPECT_EQ(alertsSince().size(), 1u);
}

TEST_F(FailedStartFromTheMenuTest, AStartThatCameUpTellsNothing) {
    // Puts a working hook back: the copy starts with the launch's own arguments, and its data
    // directory is what ties it to work.
    launcher.onLaunch = [this](const LaunchRecord& launch) { startCopy(launch.executable, launch.arguments); };

    choose(profileItem("work"));
    // Long enough for a late check on the start to have spoken up if it took this copy for a
    // failed one.
    mainQueue.advance(30s);

    EXPECT_TRUE(alertsSince().empty());
    EXPECT_TRUE(isRunning("work"));
}

}  // namespace
}  // namespace qv::test
