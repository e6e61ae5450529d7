/*
 * Tests the menu bar controller from its start to its destruction, with fakes around it for the
 * status item, the Manage window, the appearance and the main queue. After start() a test changes
 * the surroundings and fires one of the callbacks the controller has wired. A reconciliation sends
 * the list of profiles to the title, the Manage window and the tags, and events records the steps
 * whose order matters. Queued work waits until a test moves mainQueue on, so the state before and
 * after it can be compared.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/core/menubar/MenuBarHarness.h"

namespace qv::test {
namespace {

class AppDelegateStartup : public ::testing::Test, protected MenuBarHarness {};

TEST_F(AppDelegateStartup, NothingRunningShowsThePickerAfterTheFirstReconcileAndBeforeTheUpdateCheck) {
    profile("work");
    // The checks run while the alert is being shown. Made after start(), they could not tell
    // whether the wiring came before or after the picker.
    alerts.onShow = [this](const AlertDescription& alert) {
        events.push_back("alert " + alert.messageText);
        // By now the menu is wired, the icon set and live state has delivered its list.
        EXPECT_TRUE(statusItem.menuNeedsUpdate);
        EXPECT_TRUE(statusItem.actionHandler);
        EXPECT_TRUE(statusItem.image.has_value());
        EXPECT_TRUE(manageWindow.onProfilesChanged);
        EXPECT_TRUE(manageWindow.onOverlayStyleChanged);
        EXPECT_TRUE(appearance.onChange);
        EXPECT_EQ(manageWindow.updates.size(), 1u);
        // The two entries are the built-in profile and "work".
        EXPECT_EQ(controller->currentInfos().size(), 2u);
    };
    start();

    EXPECT_EQ(events, (std::vector<std::string>{"alert Start Claude", "update check"}));
    EXPECT_EQ(statusItem.image, MenuBarIcon::image(18));
    EXPECT_EQ(statusItem.title, std::vector<TitleRun>{});
    EXPECT_EQ(statusItem.toolTip, "Claude not running");
    // The fan-out reached the tags too, after the Manage window.
    ASSERT_EQ(overlayUpdates.size(), 1u);
    EXPECT_EQ(overlayUpdates[0], controller->currentInfos());
}

TEST_F(AppDelegateStartup, SomethingRunningSkipsThePicker) {
    run("work");
    start();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(events, std::vector<std::string>{"update check"});
    EXPECT_TRUE(isRunning("work"));
    // The title has two runs, first the coloured dot and then the name.
    ASSERT_EQ(statusItem.title.size(), 2u);
    EXPECT_EQ(statusItem.title[1].text, "work");
}

TEST_F(AppDelegateStartup, OpeningTheMenuBuildsItAnewOnlyWhenAnItemOrTheAppearanceChanged) {
    profile("work");
    run("default");
    start();
    statusItem.menuNeedsUpdate();
    const std::vector<MenuItem> first = statusItem.fakeMenu.items;
    ASSERT_FALSE(first.empty());
    // The counter tells a rebuild from a menu left alone. Comparing the items would not be enough,
    // since a rebuild can produce equal ones.
    const int built = statusItem.fakeMenu.emptied;

    statusItem.menuNeedsUpdate();
    EXPECT_EQ(statusItem.fakeMenu.emptied, built);
    EXPECT_EQ(statusItem.fakeMenu.items, first);

    // Opening the menu reconciles before the items are compared, so the newly running copy shows
    // up in the same call.
    run("work");
    statusItem.menuNeedsUpdate();
    EXPECT_EQ(statusItem.fakeMenu.emptied, built + 1);
    EXPECT_NE(statusItem.fakeMenu.items, first);

    // This sets the flag without sending a change notice, so the menu has to compare the
    // appearance itself when it opens.
    appearance.dark = true;
    statusItem.menuNeedsUpdate();
    EXPECT_EQ(statusItem.fakeMenu.emptied, built + 2);
}

TEST_F(AppDelegateStartup, CollisionAtStartShowsTheAlertOnlyAndLeavesTheTitleEmpty) {
    const auto work = profile("work");
    // The file is written directly to get a clash on disk. Only the code directory is shared;
    // "home" has an app directory of its own.
    writeProfileFile("home", work.codeDir, store.root() + "/data/home/app");
    start(false);

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "quillvesper: configuration error");
    // A collision stops the list from being delivered at all, so title, tool tip and Manage window
    // stay as they were before the start.
    EXPECT_TRUE(controller->currentInfos().empty());
    EXPECT_TRUE(statusItem.title.empty());
    EXPECT_FALSE(statusItem.toolTip.has_value());
    EXPECT_TRUE(manageWindow.updates.empty());
    EXPECT_EQ(events, std::vector<std::string>{"update check"});

    // The menu works on the empty list.
    const auto& items = statusItem.open();
    EXPECT_EQ(items[0].title, "Claude not running");
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const MenuItem& i) { return i.action == MenuAction::pick; }),
              0);
}

TEST_F(AppDelegateStartup, WithoutAButtonNeitherIconNorTitleIsSet) {
    // This has to come before start(), which would otherwise set the icon and the title.
    statusItem.buttonPresent = false;
    run("default");
    start();
    EXPECT_FALSE(statusItem.image.has_value());
    EXPECT_TRUE(statusItem.title.empty());
    EXPECT_FALSE(statusItem.toolTip.has_value());
    // The menu does not depend on the button and still counts the running copy.
    EXPECT_EQ(statusItem.open()[0].title, "1 profile running");
}

TEST_F(AppDelegateStartup, AppearanceChangeRedrawsTitleAndManageWindowOnTheMainQueue) {
    run("work");
    start();
    // start() has already delivered updates, so the checks below compare with these counts and not
    // with zero.
    const auto updatesBefore = manageWindow.updates.size();
    const auto overlaysBefore = overlayUpdates.size();
    ASSERT_EQ(statusItem.title.size(), 2u);
    EXPECT_EQ(statusItem.title[0].color, ProfileColor::dotColor("work", false));

    appearance.change(true);
    EXPECT_EQ(statusItem.title[0].color,
              ProfileColor::dotColor("work", false));  // not yet: it hops to the queue
    mainQueue.runDue();

    EXPECT_EQ(statusItem.title[0].color, ProfileColor::dotColor("work", true));
    // The name has no colour of its own, so the change of appearance touches only the dot.
    EXPECT_EQ(statusItem.title[1], (TitleRun{"work", std::nullopt}));
    ASSERT_EQ(manageWindow.updates.size(), updatesBefore + 1);
    EXPECT_EQ(manageWindow.updates.back(), controller->currentInfos());
    EXPECT_EQ(overlayUpdates.size(), overlaysBefore);  // tags keep their colours
    // The menu's dots follow as well.
    EXPECT_EQ(profileItem("work").image->color, ProfileColor::dotColor("work", true));
}

TEST_F(AppDelegateStartup, ManageWindowCallbacksReconcileAndRebuildTheTags) {
    run("default");
    start();
    ASSERT_EQ(controller->currentInfos().size(), 1u);

    // The store is changed before the callback fires, because the reconciliation it sets off reads
    // the profiles from there.
    profile("work");  // created in the Manage window
    manageWindow.profilesChanged();
    EXPECT_EQ(controller->currentInfos().size(), 2u);
    EXPECT_EQ(manageWindow.updates.back(), controller->currentInfos());

    const auto overlaysBefore = overlayUpdates.size();
    // This drops the events from the start, so that the list checked next holds just those of the
    // style change.
    events.clear();
    manageWindow.overlayStyleChanged();
    // Every tag goes first, then all are attached afresh in the new style.
    EXPECT_EQ(events, std::vector<std::string>{"remove tags"});
    ASSERT_EQ(overlayUpdates.size(), overlaysBefore + 1);
    EXPECT_EQ(overlayUpdates.back(), controller->currentInfos());
}

TEST_F(AppDelegateStartup, EveryActivationRefreshesTagVisibility) {
    run("default");
    start();
    // One activation comes with the path of another program and one with no path; both refresh the
    // tags, so the refresh does not depend on which program came to the front.
    workspace.post(WorkspaceEvent::didActivate, 4242, "/usr/bin/other");
    workspace.post(WorkspaceEvent::didActivate, 4243, std::nullopt);
    EXPECT_EQ(visibilityRefreshes, 2);
}

TEST_F(AppDelegateStartup, CallbacksAndQueuedWorkDoNothingOnceTheControllerIsGone) {
    profile("work");
    start();
    choose(profileItem("work"));  // queues a reconciliation 0.3 s later
    ASSERT_GT(mainQueue.pendingCount(), 0u);
    const auto updatesBefore = manageWindow.updates.size();

    // The controller goes while a reconciliation is still queued and the fakes still hold its
    // callbacks. The steps below then use the queue, the appearance, the Manage window, workspace
    // events and the menu, and each must find its owner gone instead of calling into a destroyed
    // object.
    controller.reset();
    mainQueue.runUntilIdle();
    appearance.change(true);
    mainQueue.runUntilIdle();
    manageWindow.profilesChanged();
    manageWindow.overlayStyleChanged();
    workspace.post(WorkspaceEvent::didActivate, 1, binary);
    workspace.post(WorkspaceEvent::didLaunch, 1, binary);
    statusItem.open();

    EXPECT_EQ(manageWindow.updates.size(), updatesBefore);
    EXPECT_EQ(visibilityRefreshes, 0);
}

}  // namespace
}  // namespace qv::test
