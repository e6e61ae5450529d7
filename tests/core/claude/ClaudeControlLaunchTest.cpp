/*
 * Checks what ClaudeControl hands to the launcher when a profile is started, and what it does when
 * Claude Desktop can't be found. Each test prepares the harness's fakes, calls launch once and
 * reads the recorded launch or the panels shown.
 */
#include <gtest/gtest.h>

#include "tests/support/ClaudeControlHarness.h"

namespace qv::test {
namespace {


class ClaudeControlLaunchTest : public ::testing::Test, protected ClaudeControlHarness {
protected:
    // The default profile with its folders under the harness's home, so that no test touches the
    // real one.
    ResolvedProfile defaultProfile() const {
        const auto h = home.currentUserHome();
        return {"default", h + "/.claude", h + "/.config/Claude"};
    }
};

TEST_F(ClaudeControlLaunchTest, DefaultStartsUntouched) {
    const std::string binary = installClaude();
    // The agent's own CLAUDE_CONFIG_DIR must not make the default profile get an environment built
    // for it.
    launcher.environment = {{"PATH", "/usr/bin"}, {"CLAUDE_CONFIG_DIR", "/agent/own"}};

    EXPECT_TRUE(claude.launch(defaultProfile()));

    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].executable, binary);
    EXPECT_TRUE(launcher.launches[0].arguments.empty());
    EXPECT_EQ(launcher.launches[0].environment, std::nullopt);  // inherits the agent's own
    EXPECT_TRUE(launcher.launches[0].foldersToCreate.empty());
    EXPECT_TRUE(openPanel.shown.empty());
}

TEST_F(ClaudeControlLaunchTest, ProfileGetsItsDirectoriesArgumentAndEnvironment) {
    const std::string binary = installClaude();
    launcher.environment = {{"PATH", "/usr/bin"}, {"CLAUDE_CONFIG_DIR", "/agent/own"}, {"LANG", "C.UTF-8"}};
    // Both folders have spaces in their names: the path has to stay a single argument, without
    // quoting.
    const ResolvedProfile work{"work", temp.str() + "/data/work/code dir", temp.str() + "/data/work/App Data"};

    EXPECT_TRUE(claude.launch(work));

    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].executable, binary);
    EXPECT_EQ(launcher.launches[0].arguments, std::vector<std::string>{"--user-data-dir=" + work.appDir});
    // The agent's CLAUDE_CONFIG_DIR gives way to the profile's, while PATH and LANG pass through
    // unchanged.
    EXPECT_EQ(launcher.launches[0].environment,
              (Environment{{"PATH", "/usr/bin"}, {"CLAUDE_CONFIG_DIR", work.codeDir}, {"LANG", "C.UTF-8"}}));
    // Made by the launcher before the start.
    EXPECT_EQ(launcher.launches[0].foldersToCreate, (std::vector<std::string>{work.codeDir, work.appDir}));
}

TEST_F(ClaudeControlLaunchTest, ConfigDirIsAddedWhenTheAgentHasNone) {
    installClaude();
    const ResolvedProfile work{"work", temp.str() + "/c", temp.str() + "/a"};

    EXPECT_TRUE(claude.launch(work));

    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].environment,
              (Environment{{"PATH", "/usr/bin"}, {"CLAUDE_CONFIG_DIR", work.codeDir}}));
}

TEST_F(ClaudeControlLaunchTest, FailedStartReportsFalse) {
    installClaude();
    // Claude is installed here, so the false can only come from the start itself.
    launcher.succeeds = false;
    EXPECT_FALSE(claude.launch(defaultProfile()));
}

TEST_F(ClaudeControlLaunchTest, MissingClaudeAsksAndLaunchesThePickAtOnce) {
    defaults.set("ClaudeAppPath", temp.str() + "/Gone/Claude.app");
    // An installation found elsewhere would be started without asking, and the panel would never
    // open.
    if (claude.isInstalled()) GTEST_SKIP() << "Claude is installed in a fixed location";
    const std::string picked = makeBundle(temp.str() + "/Picked/Claude.app");
    // Queued beforehand, because the panel is shown and answered inside launch().
    openPanel.answers.push_back(picked);

    EXPECT_TRUE(claude.launch(defaultProfile()));

    EXPECT_EQ(openPanel.shown.size(), 1u);
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].executable, picked + "/Contents/MacOS/Claude");
}

TEST_F(ClaudeControlLaunchTest, MissingClaudeAndCancelledPanelLaunchesNothing) {
    defaults.set("ClaudeAppPath", temp.str() + "/Gone/Claude.app");
    if (claude.isInstalled()) GTEST_SKIP() << "Claude is installed in a fixed location";
    const ResolvedProfile work{"work", temp.str() + "/c", temp.str() + "/a"};

    // No answer was queued, so the panel yields no pick. It is shown once, not again, and the
    // launch reports false.
    EXPECT_FALSE(claude.launch(work));

    EXPECT_EQ(openPanel.shown.size(), 1u);
    EXPECT_TRUE(launcher.launches.empty());
}

}  // namespace
}  // namespace qv::test
