/*
 * Tests the alert for profiles that share a directory: its text and how often it appears. The text
 * is built from a plain list of collisions. The fixture makes a collision by writing a second
 * profile file and ends it by deleting that file; opening the menu then reconciles and finds the
 * change. An episode lasts from the first reconciliation that meets a collision to the first that
 * meets none, and gives one alert.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/menubar/CollisionAlert.h"
#include "tests/core/menubar/MenuBarHarness.h"

namespace qv::test {
namespace {

class CollisionAlertTest : public ::testing::Test, protected MenuBarHarness {
protected:
    // "home" takes both directories of "work", so one pair of profiles makes two collisions. It
    // can be called again after resolve(), when "work" already exists.
    void collide() {
        const auto work = profile("work");
        writeProfileFile("home", work.codeDir, work.appDir);
    }
    void resolve() { std::filesystem::remove(store.root() + "/home.json"); }
    std::size_t collisionAlerts() const {
        return std::count_if(alerts.shown.begin(), alerts.shown.end(), [](const AlertDescription& a) {
            return a.messageText == "quillvesper: configuration error";
        });
    }
};

TEST(CollisionAlertText, OneLinePerCollisionInOrder) {
    const auto alert = CollisionAlert::describe(
        {{"work", "home", "/h/.claude-work", "Claude Code"}, {"work", "home", "/h/app", "Claude Desktop"}});
    EXPECT_EQ(alert.style, AlertStyle::critical);
    EXPECT_EQ(alert.messageText, "quillvesper: configuration error");
    EXPECT_EQ(alert.informativeText,
              "Two profiles can't share a directory:\n\n"
              "\u2022 Claude Code: \"work\" and \"home\" both use /h/.claude-work\n"
              "\u2022 Claude Desktop: \"work\" and \"home\" both use /h/app");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(alert.checkboxes.empty());
}

TEST_F(CollisionAlertTest, TwoCollisionsFoundTogetherGiveOneAlert) {
    // A running copy keeps the start picker away, so the collision alert is the only one to count.
    run("default");
    start();
    collide();
    statusItem.open();
    ASSERT_EQ(alerts.shown.size(), 1u);
    const auto loaded = store.loadAll();
    // Index 0 is the built-in profile. The order of the other two is read from the store, and the
    // alert must name them in that same order.
    const std::string a = loaded[1].name, b = loaded[2].name;
    const auto work = profile("work");
    EXPECT_EQ(alerts.shown[0].informativeText,
              "Two profiles can't share a directory:\n\n\u2022 Claude Code: \"" + a + "\" and \"" + b +
                  "\" both use " + work.codeDir + "\n\u2022 Claude Desktop: \"" + a + "\" and \"" + b +
                  "\" both use " + work.appDir);
}

TEST_F(CollisionAlertTest, ShownOncePerEpisode) {
    run("default");
    start();
    collide();
    for (int i = 0; i < 3; ++i) statusItem.open();
    workspace.post(WorkspaceEvent::didActivate, 100, binary);  // live state's own reconciliation
    EXPECT_EQ(collisionAlerts(), 1u);
    EXPECT_TRUE(controller->collisionAlertShown());

    resolve();
    // This opening finds no collision and clears the flag. If it stayed set, the next collision
    // would bring no alert.
    statusItem.open();
    EXPECT_FALSE(controller->collisionAlertShown());
    EXPECT_EQ(collisionAlerts(), 1u);

    collide();
    statusItem.open();
    statusItem.open();
    EXPECT_EQ(collisionAlerts(), 2u);
}

}  // namespace
}  // namespace qv::test
