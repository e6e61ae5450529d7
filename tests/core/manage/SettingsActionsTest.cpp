/*
 * Tests the actions behind the settings tab without a window. SettingsActions reaches the login
 * item, the update checker, the tag style, the alerts, the main queue and the workspace through
 * one bundle of ports. The tests look at the effects in the fakes: stored defaults, registrations,
 * requests and alerts. Changes to the tag style and the check boxes take effect inside the call,
 * while the outcome of an update check goes through the main queue before its alert appears.
 */
#include "core/manage/SettingsActions.h"

#include <gtest/gtest.h>

#include "tests/support/FakeDialogs.h"
#include "tests/support/SettingsHarness.h"
#include "tests/support/VirtualMainQueue.h"

namespace qv::test {
namespace {

class SettingsActionsTest : public ::testing::Test, public SettingsHarness {
protected:
    // The constructor body runs after the members are initialised, so styleChanges already holds 0
    // when the callback is set.
    SettingsActionsTest() { actions.setOnOverlayStyleChanged([this] { ++styleChanges; }); }

    FakeAlertPresenter alerts;
    VirtualMainQueue mainQueue;
    // The ports come from the harness base class and the two members above, which are all
    // constructed before actions and destroyed after it. Moving this line up would break that
    // order.
    SettingsActions actions{SettingsPorts{launchAtLogin, checker, tagStyle, alerts, mainQueue, workspace}};
    int styleChanges = 0;
};

TEST_F(SettingsActionsTest, TheInitialStatesAreTheStoredOnes) {
    // Only the exact text "dot" gives index 1. An empty, unknown or differently cased value such
    // as "Dot" falls back to 0, the chip style.
    for (const auto& [stored, index] : std::vector<std::pair<std::string, int>>{
             {"dot", 1}, {"chip", 0}, {"", 0}, {"Dot", 0}, {"triangle", 0}}) {
        defaults.set("WindowOverlayStyle", std::string(stored));
        EXPECT_EQ(actions.initialTagStyleIndex(), index) << "stored \"" << stored << "\"";
    }
    EXPECT_FALSE(actions.launchAtLoginEnabled());
    loginItems.current = LoginItemStatus::enabled;
    EXPECT_TRUE(actions.launchAtLoginEnabled());
    EXPECT_TRUE(actions.automaticCheckEnabled());
    defaults.set("AutomaticUpdateCheckEnabled", false);
    EXPECT_FALSE(actions.automaticCheckEnabled());
}

TEST_F(SettingsActionsTest, EveryStyleChoiceIsStoredAndAnnouncedAndOutOfRangeIsIgnored) {
    actions.changeTagStyle(1);
    EXPECT_EQ(defaults.string("WindowOverlayStyle"), "dot");
    EXPECT_EQ(styleChanges, 1);
    actions.changeTagStyle(1);  // the style already set: announced again
    EXPECT_EQ(styleChanges, 2);
    actions.changeTagStyle(0);
    EXPECT_EQ(defaults.string("WindowOverlayStyle"), "chip");
    EXPECT_EQ(styleChanges, 3);
    // The valid indexes are 0 and 1, so these are the nearest values outside on either side.
    for (int index : {-1, 2}) actions.changeTagStyle(index);
    EXPECT_EQ(defaults.string("WindowOverlayStyle"), "chip");
    EXPECT_EQ(styleChanges, 3);
}

TEST_F(SettingsActionsTest, AFailedLoginItemChangePutsTheBoxBackThenShowsTheError) {
    loginItems.registerError = "The autostart folder is read-only.";
    std::vector<std::string> events;
    // Alert and check box write to the same list, so their order can be compared too.
    alerts.onShow = [&](const AlertDescription& alert) { events.push_back("alert: " + alert.messageText); };
    actions.toggleLaunchAtLogin(true, [&](bool state) { events.push_back(state ? "box on" : "box off"); });
    // The box goes back to the state the item really has before the alert opens; the other way
    // round it would show a wrong tick while the alert is up.
    EXPECT_EQ(events, (std::vector<std::string>{"box off", "alert: The autostart folder is read-only."}));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown[0].buttons.empty()) << "a single default button";

    // Unticking while the item waits for approval does nothing, so nothing fails.
    loginItems.current = LoginItemStatus::requiresApproval;
    // If disable() were to call the platform, this error would put an alert into events.
    loginItems.unregisterError = "never reached";
    events.clear();
    actions.toggleLaunchAtLogin(false, [&](bool state) { events.push_back(state ? "box on" : "box off"); });
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(loginItems.unregistrations, 0);

    loginItems.registerError.reset();
    actions.toggleLaunchAtLogin(true, [&](bool) { events.push_back("box set"); });
    // The item was waiting for approval until here, so ticking the box registers it again.
    EXPECT_EQ(loginItems.current, LoginItemStatus::enabled);
    EXPECT_TRUE(events.empty()) << "a change that works leaves the box as the user set it";
}

TEST_F(SettingsActionsTest, TheAutomaticCheckBoxStoresItsState) {
    actions.toggleAutoUpdate(false);
    // object() returns the raw stored value, which shows that false was written and not merely
    // assumed for a missing key.
    EXPECT_EQ(defaults.object("AutomaticUpdateCheckEnabled"), DefaultsValue(false));
    actions.toggleAutoUpdate(true);
    EXPECT_EQ(defaults.object("AutomaticUpdateCheckEnabled"), DefaultsValue(true));
    EXPECT_TRUE(loader.requested.empty()) << "nothing happens at once";
}

// One update check from reply to browser: body is the loader's reply, or nullopt if there was
// none, and opened lists the addresses that must be opened after the alert is answered.
struct CheckCase {
    const char* label;
    std::optional<std::string> body;
    std::string message;
    std::vector<std::string> buttons;
    // 1000 is the code of the first button and 1001 that of the second, so 1000 on the "newer"
    // alert means View Release.
    int answer;
    std::vector<std::string> opened;
};

TEST_F(SettingsActionsTest, CheckNowShowsTheAlertOfItsOutcomeOnTheMainQueue) {
    // The line break after "1.4" in the first reply must not reach the message.
    const std::vector<CheckCase> cases{
        {"newer, View Release", "1.4\n", "quillvesper 1.4 is available", {"View Release", "Later"}, 1000,
         {"https://example.org/releases/latest"}},
        {"newer, Later", "1.4", "quillvesper 1.4 is available", {"View Release", "Later"}, 1001, {}},
        {"same", "1.2.9", "You're up to date.", {}, 1000, {}},
        {"no version", std::nullopt, "Couldn't check for updates.", {}, 1000, {}},
    };
    for (const auto& c : cases) {
        // The cases share one fixture, so the alerts and addresses of the previous case are
        // dropped before counting.
        alerts.shown.clear();
        workspace.opened.clear();
        // The answer has to be in place before the main queue runs, because the alert takes it
        // while being shown.
        alerts.answers = {AlertAnswer{c.answer, {}}};
        actions.checkNow();
        loader.answer(c.body);
        EXPECT_TRUE(alerts.shown.empty()) << c.label << ": shown before the main queue ran";
        mainQueue.runUntilIdle();
        ASSERT_EQ(alerts.shown.size(), 1u) << c.label;
        EXPECT_EQ(alerts.shown[0].messageText, c.message) << c.label;
        EXPECT_EQ(alerts.shown[0].informativeText, "") << c.label;
        EXPECT_EQ(alerts.shown[0].style, AlertStyle::warning) << c.label;
        EXPECT_EQ(alerts.shown[0].buttons, c.buttons) << c.label;
        EXPECT_EQ(workspace.opened, c.opened) << c.label;
    }
}

// While a check runs the tab shows it, and a second click starts nothing; the tab shows the end
// of the check before the alert with its outcome.
TEST_F(SettingsActionsTest, OneCheckAtATimeShownAsRunningUntilItsOutcome) {
    std::vector<std::string> events;
    alerts.onShow = [&](const AlertDescription& alert) { events.push_back("alert: " + alert.messageText); };
    const auto show = [&](bool checking) { events.push_back(checking ? "checking" : "done"); };
    actions.checkNow(show);
    // This call is dropped whole: it adds neither a request nor another "checking".
    actions.checkNow(show);
    EXPECT_EQ(loader.pending.size(), 1u) << "a second check started while the first ran";
    EXPECT_EQ(events, std::vector<std::string>{"checking"});
    // This is below the 1.2.9 that the cases above call the same version; an older release also
    // counts as up to date.
    loader.answer("1.0");
    mainQueue.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"checking", "done", "alert: You're up to date."}));
    actions.checkNow(show);
    // The answer took the first request off the list, so the one pending now belongs to the new
    // check.
    EXPECT_EQ(loader.pending.size(), 1u) << "the next check after the outcome did not start";
}

}  // namespace
}  // namespace qv::test
