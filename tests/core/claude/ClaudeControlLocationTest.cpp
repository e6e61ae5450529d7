#include <gtest/gtest.h>

#include "tests/support/ClaudeControlHarness.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The fixed system location lies outside the test's reach; tests that need it
// empty skip on a machine where it holds Claude.
bool systemLocationHoldsClaude() { return fs::exists("/Applications/Claude.app/Contents/MacOS/Claude"); }

class ClaudeControlLocationTest : public ::testing::Test, protected ClaudeControlHarness {};

TEST_F(ClaudeControlLocationTest, RememberedPathIsUsed) {
    const std::string bundle = makeBundle(temp.str() + "/Elsewhere/Claude.app");
    defaults.set("ClaudeAppPath", bundle);

    EXPECT_EQ(claude.appPath(), bundle);
    EXPECT_EQ(claude.binaryPath(), bundle + "/Contents/MacOS/Claude");
    EXPECT_TRUE(claude.isInstalled());
}

TEST_F(ClaudeControlLocationTest, StaleRememberedPathFallsBackToHomeApplications) {
    if (systemLocationHoldsClaude()) GTEST_SKIP() << "Claude is installed in /Applications";
    const std::string stale = temp.str() + "/Gone/Claude.app";
    defaults.set("ClaudeAppPath", stale);
    const std::string homeBundle = makeBundle(home.currentUserHome() + "/Applications/Claude.app");

    EXPECT_EQ(claude.appPath(), homeBundle);
    EXPECT_TRUE(claude.isInstalled());
    EXPECT_EQ(defaults.string("ClaudeAppPath"), stale);
}

TEST_F(ClaudeControlLocationTest, NothingInstalledAnswersTheSystemLocation) {
    if (systemLocationHoldsClaude()) GTEST_SKIP() << "Claude is installed in /Applications";
    EXPECT_EQ(claude.appPath(), "/Applications/Claude.app");
    EXPECT_FALSE(claude.isInstalled());
}

TEST_F(ClaudeControlLocationTest, LocationIsResolvedOncePerRun) {
    const std::string first = makeBundle(temp.str() + "/One/Claude.app");
    defaults.set("ClaudeAppPath", first);
    EXPECT_EQ(claude.appPath(), first);

    defaults.set("ClaudeAppPath", makeBundle(temp.str() + "/Two/Claude.app"));
    EXPECT_EQ(claude.appPath(), first);
}

TEST_F(ClaudeControlLocationTest, PromptShowsThePanelWithTheAgentInFront) {
    int activationsWhenShown = -1;
    openPanel.onShow = [&](const OpenPanelOptions&) { activationsWhenShown = application.activations; };
    openPanel.answers.push_back(std::nullopt);

    EXPECT_FALSE(claude.promptForAppLocation());

    ASSERT_EQ(openPanel.shown.size(), 1u);
    const auto& options = openPanel.shown[0];
    EXPECT_EQ(options.message, "Couldn't find Claude in Applications. Choose Claude.app to continue.");
    EXPECT_EQ(options.prompt, "Choose");
    EXPECT_TRUE(options.canChooseFiles);
    EXPECT_FALSE(options.canChooseDirectories);
    EXPECT_FALSE(options.allowsMultipleSelection);
    EXPECT_TRUE(options.applicationsOnly);
    EXPECT_EQ(options.initialDirectory, "/Applications");
    EXPECT_EQ(activationsWhenShown, 1);
    // Cancelled: nothing stored, no alert.
    EXPECT_TRUE(defaults.values.empty());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(ClaudeControlLocationTest, PickingSomethingElseWarnsAndChangesNothing) {
    const std::string before = claude.appPath();
    const std::string notClaude = temp.str() + "/Apps/Notes.app";
    fs::create_directories(notClaude + "/Contents/MacOS");
    openPanel.answers.push_back(notClaude);

    EXPECT_FALSE(claude.promptForAppLocation());

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].style, AlertStyle::warning);
    EXPECT_EQ(alerts.shown[0].messageText, "That doesn't look like Claude.");
    EXPECT_EQ(alerts.shown[0].informativeText, "Notes.app doesn't contain a Claude executable.");
    EXPECT_TRUE(alerts.shown[0].buttons.empty());  // the single OK
    EXPECT_EQ(openPanel.shown.size(), 1u);
    EXPECT_FALSE(defaults.string("ClaudeAppPath"));
    EXPECT_EQ(claude.appPath(), before);
}

TEST_F(ClaudeControlLocationTest, PickingClaudeRemembersIt) {
    (void)claude.appPath();  // fill the cache first: a successful pick replaces it
    const std::string picked = makeBundle(temp.str() + "/Picked/Claude.app");
    openPanel.answers.push_back(picked);

    EXPECT_TRUE(claude.promptForAppLocation());

    EXPECT_EQ(defaults.string("ClaudeAppPath"), picked);
    EXPECT_EQ(claude.appPath(), picked);
    EXPECT_TRUE(alerts.shown.empty());
}

}  // namespace
}  // namespace qv::test
