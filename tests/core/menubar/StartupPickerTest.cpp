/*
 * Runs the start-up sequence against the harness's fakes and checks the alert it puts up when no
 * copy is running, or when Claude Desktop cannot be found. The alert fake needs its answer queued
 * before start(), because applicationDidFinishLaunching asks while it runs. Launches are then read
 * from the launcher fake at once, whereas the controller's own list catches up when mainQueue is
 * advanced. One harness supplies the store, queue and fakes that a test and its controller share.
 */
#include <set>

#include <gtest/gtest.h>

#include "tests/core/menubar/MenuBarHarness.h"

namespace qv::test {
namespace {

// Inherits the harness, so a test names its fakes directly and gets a fresh temporary home and
// process table.
class StartupPickerTest : public ::testing::Test, protected MenuBarHarness {
protected:
    void SetUp() override {
        // Created before start(), so that the picker has five entries: these four and "default".
        for (const std::string name : {"work", "home", "play", "read"}) profile(name);
    }
    // An answer of "Start" with exactly these boxes (by list index) ticked.
    AlertAnswer startWith(std::set<std::size_t> ticked) {
        AlertAnswer answer{firstButtonResponse, {}};
        // States go in by list index, so the order inside the set is lost: {3, 1} begins false,
        // true, false, true.
        for (std::size_t i = 0; i < store.loadAll().size(); ++i)
            answer.checkboxStates.push_back(ticked.count(i) > 0);
        return answer;
    }
};

TEST_F(StartupPickerTest, OneBoxPerProfileFirstAtTheTopLastActiveTicked) {
    // The process table is empty, so start() queues the Cancel answer itself.
    start();
    ASSERT_EQ(alerts.shown.size(), 1u);
    const AlertDescription& alert = alerts.shown[0];
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_EQ(alert.messageText, "Start Claude");
    EXPECT_EQ(alert.informativeText, "Nothing is running. Choose which profiles to start:");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Start", "Cancel"}));
    EXPECT_EQ(alert.accessorySize, (Size{240, 110}));

    const auto order = names();
    ASSERT_EQ(alert.checkboxes.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(alert.checkboxes[i].title, order[i]);
        // y grows upwards, so the first of five boxes has the largest: (4 - 0) * 22 = 88, and the
        // last has 0. Five rows of 22 make the accessory height of 110.
        EXPECT_EQ(alert.checkboxes[i].frame, (Rect{{0, (4.0 - i) * 22}, {240, 22}}));
        EXPECT_EQ(alert.checkboxes[i].checked, order[i] == "default");
    }
    EXPECT_EQ(alert.checkboxes.front().frame.origin.y, 88);
    EXPECT_EQ(alert.checkboxes.back().frame.origin.y, 0);
}

TEST_F(StartupPickerTest, ReturnStartsTheTickedDefault) {
    start(false);  // the fake answers Return, leaving the boxes as they are
    ASSERT_EQ(launcher.launches.size(), 1u);
    // No arguments means the untouched install; another profile would bring its --user-data-dir.
    EXPECT_TRUE(launcher.launches[0].arguments.empty());
    EXPECT_FALSE(launcher.launches[0].environment.has_value());

    // The pretend copy is in the process table already, but isRunning reads the controller's list,
    // which is renewed by the reconciliation 300 ms after the start.
    EXPECT_FALSE(isRunning("default"));
    mainQueue.advance(300ms);
    EXPECT_TRUE(isRunning("default"));
    EXPECT_EQ(statusItem.title.back().text, "default");
}

TEST_F(StartupPickerTest, TickedProfilesStartInListOrderAndTheLastBecomesLastActive) {
    // Given as 3 then 1 to show that the launch order comes from the list: order[1] goes first,
    // and order[3], started last, becomes last active.
    alerts.answers.push_back(startWith({3, 1}));
    start(false);
    const auto order = names();
    EXPECT_EQ(launchedProfiles(), (std::vector<std::string>{order[1], order[3]}));
    EXPECT_EQ(liveState().lastActiveName(), order[3]);

    // Counted after start-up, so the difference covers just the delayed reconciliation. Two
    // launches share one, due at exactly 300 ms: none at 299, one a millisecond later.
    const auto updates = manageWindow.updates.size();
    mainQueue.advance(299ms);
    EXPECT_EQ(manageWindow.updates.size(), updates);
    mainQueue.advance(1ms);
    EXPECT_EQ(manageWindow.updates.size(), updates + 1);  // one reconciliation
    EXPECT_TRUE(isRunning(order[1]));
    EXPECT_TRUE(isRunning(order[3]));
    // Nothing else is queued but the watch of each start, which passes telling nothing.
    const auto shown = alerts.shown.size();
    // Long enough for the watches to make their last check; a watch that queued itself again would
    // leave the pending count above 0.
    mainQueue.advance(StartWatch::checkInterval * StartWatch::checks);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    EXPECT_EQ(alerts.shown.size(), shown);
}

TEST_F(StartupPickerTest, ATickedProfileThatCannotStartIsToldInAnAlert) {
    alerts.answers.push_back(startWith({1}));
    // Replaces the harness's hook, which would otherwise add a process and a window even for a
    // failed launch.
    launcher.onLaunch = nullptr;  // no copy comes
    launcher.succeeds = false;
    launcher.failure = "Permission denied";
    start(false);

    ASSERT_EQ(alerts.shown.size(), 2u);  // the picker, then the failure
    EXPECT_EQ(alerts.shown[1].messageText, "Claude Desktop didn't start for " + names()[1]);
    EXPECT_EQ(alerts.shown[1].informativeText, binary + " could not be run: Permission denied.");
}

TEST_F(StartupPickerTest, StartWithNothingTickedStillReconciles) {
    alerts.answers.push_back(startWith({}));
    start(false);
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(liveState().lastActiveName(), "default");
    const auto updates = manageWindow.updates.size();
    mainQueue.advance(300ms);
    EXPECT_EQ(manageWindow.updates.size(), updates + 1);
}

TEST_F(StartupPickerTest, CancelStartsAndQueuesNothing) {
    // With Start, these boxes would launch two profiles; changing just the response shows that the
    // button decides.
    AlertAnswer cancel = startWith({0, 1});  // ticked boxes do not matter
    cancel.response = cancelResponse;
    alerts.answers.push_back(cancel);
    start(false);
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(launcher.launches.empty());
    // Unlike Start with nothing ticked, Cancel does not even queue a reconciliation.
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    EXPECT_EQ(liveState().lastActiveName(), "default");
}

TEST(StartupPickerDescription, EmptyListHasNoBoxes) {
    EXPECT_TRUE(StartupPicker::describe({}, "default").checkboxes.empty());
    // The height is 22 per box, so no boxes give 0, while the width stays 240.
    EXPECT_EQ(StartupPicker::describe({}, "default").accessorySize, (Size{240, 0}));
}

class StartupWithoutClaudeTest : public StartupPickerTest {
protected:
    void SetUp() override {
        // The base goes first: the profiles still exist, so a missing picker cannot be put down to
        // an empty store.
        StartupPickerTest::SetUp();
        defaults.values.clear();  // nothing remembered, nothing in the usual places
    }
};

TEST_F(StartupWithoutClaudeTest, SaysClaudeWasNotFoundInsteadOfOfferingProfiles) {
    alerts.answers.push_back({cancelResponse, {}});
    create();
    controller->applicationDidFinishLaunching();

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "Claude Desktop wasn't found");
    EXPECT_NE(alerts.shown[0].informativeText.find("Install Claude Desktop"), std::string::npos);
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Locate\u2026", "Cancel"}));
    EXPECT_TRUE(alerts.shown[0].checkboxes.empty());
    EXPECT_TRUE(openPanel.shown.empty());
    EXPECT_TRUE(launcher.launches.empty());
}

TEST_F(StartupWithoutClaudeTest, LocatingClaudeLeadsToThePickerAndCancellingToNothing) {
    for (const bool found : {false, true}) {
        alerts.shown.clear();
        openPanel.shown.clear();
        // The first answer presses Locate…, the second cancels the picker. When the panel is
        // cancelled no picker comes and the second answer is left over; assigning the whole list
        // drops it before the next round.
        alerts.answers = {{firstButtonResponse, {}}, {cancelResponse, {}}};
        // The panel answers with a path for a chosen bundle and with nullopt when it is cancelled.
        if (found) openPanel.answers.push_back(makeBundle(temp.str() + "/Picked/Claude.app"));
        else openPanel.answers.push_back(std::nullopt);
        create();
        controller->applicationDidFinishLaunching();

        EXPECT_EQ(openPanel.shown.size(), 1u);
        ASSERT_EQ(alerts.shown.size(), found ? 2u : 1u);
        if (found) {
            EXPECT_EQ(alerts.shown[1].messageText, "Start Claude");
        }
        EXPECT_TRUE(launcher.launches.empty());
    }
}

}  // namespace
}  // namespace qv::test
