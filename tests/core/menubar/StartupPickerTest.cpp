#include <set>

#include <gtest/gtest.h>

#include "tests/core/menubar/MenuBarHarness.h"

namespace qv::test {
namespace {

class StartupPickerTest : public ::testing::Test, protected MenuBarHarness {
protected:
    void SetUp() override {
        for (const std::string name : {"work", "home", "play", "read"}) profile(name);
    }
    // An answer of "Start" with exactly these boxes (by list index) ticked.
    AlertAnswer startWith(std::set<std::size_t> ticked) {
        AlertAnswer answer{firstButtonResponse, {}};
        for (std::size_t i = 0; i < store.loadAll().size(); ++i)
            answer.checkboxStates.push_back(ticked.count(i) > 0);
        return answer;
    }
};

TEST_F(StartupPickerTest, OneBoxPerProfileFirstAtTheTopLastActiveTicked) {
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
        EXPECT_EQ(alert.checkboxes[i].frame, (Rect{{0, (4.0 - i) * 22}, {240, 22}}));
        EXPECT_EQ(alert.checkboxes[i].checked, order[i] == "default");
    }
    EXPECT_EQ(alert.checkboxes.front().frame.origin.y, 88);
    EXPECT_EQ(alert.checkboxes.back().frame.origin.y, 0);
}

TEST_F(StartupPickerTest, ReturnStartsTheTickedDefault) {
    start(false);  // the fake answers Return, leaving the boxes as they are
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_TRUE(launcher.launches[0].arguments.empty());
    EXPECT_FALSE(launcher.launches[0].environment.has_value());

    EXPECT_FALSE(isRunning("default"));
    mainQueue.advance(300ms);
    EXPECT_TRUE(isRunning("default"));
    EXPECT_EQ(statusItem.title.back().text, "default");
}

TEST_F(StartupPickerTest, TickedProfilesStartInListOrderAndTheLastBecomesLastActive) {
    alerts.answers.push_back(startWith({3, 1}));
    start(false);
    const auto order = names();
    EXPECT_EQ(launchedProfiles(), (std::vector<std::string>{order[1], order[3]}));
    EXPECT_EQ(liveState().lastActiveName(), order[3]);

    const auto updates = manageWindow.updates.size();
    mainQueue.advance(299ms);
    EXPECT_EQ(manageWindow.updates.size(), updates);
    mainQueue.advance(1ms);
    EXPECT_EQ(manageWindow.updates.size(), updates + 1);  // one reconciliation
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    EXPECT_TRUE(isRunning(order[1]));
    EXPECT_TRUE(isRunning(order[3]));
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
    AlertAnswer cancel = startWith({0, 1});  // ticked boxes do not matter
    cancel.response = cancelResponse;
    alerts.answers.push_back(cancel);
    start(false);
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    EXPECT_EQ(liveState().lastActiveName(), "default");
}

TEST(StartupPickerDescription, EmptyListHasNoBoxes) {
    EXPECT_TRUE(StartupPicker::describe({}, "default").checkboxes.empty());
    EXPECT_EQ(StartupPicker::describe({}, "default").accessorySize, (Size{240, 0}));
}

}  // namespace
}  // namespace qv::test
