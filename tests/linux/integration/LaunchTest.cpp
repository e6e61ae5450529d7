// Launching copies of the stand-in through the real launcher and process table.

#include <filesystem>

#include "DesktopFixture.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool started(const json& record) { return record.contains("pid"); }

class LaunchTest : public DesktopTest {};

TEST_F(LaunchTest, DefaultStartsTheUntouchedInstallWithTheAgentsEnvironment) {
    // Even a CLAUDE_CONFIG_DIR of the agent's own reaches "default" unchanged.
    ScopedEnvironment agent({{"CLAUDE_CONFIG_DIR", homePath() + "/agent's own config"}});
    const auto before = ownEnvironment();

    ASSERT_TRUE(claude.launch(store.defaultProfile()));

    const json record = waitForRecord(defaultDataDir(), started);
    EXPECT_EQ(record["arguments"], json::array());
    EXPECT_EQ(record["claudeConfigDir"], homePath() + "/agent's own config");
    EXPECT_EQ(environmentOf(record["pid"].get<pid_t>()), before);
    EXPECT_TRUE(record["stdoutIsNullDevice"].get<bool>());
    EXPECT_TRUE(record["stderrIsPipe"].get<bool>());
    EXPECT_EQ(record["blockedSignalsAtStart"], json::array());
    EXPECT_EQ(record["ignoredSignalsAtStart"], json::array());
    // The agent creates no directory for "default".
    EXPECT_FALSE(fs::exists(homePath() + "/.claude"));
    EXPECT_FALSE(fs::exists(homePath() + "/.quillvesper/data/default"));

    // The process table finds it as the default profile's copy, and not its helper.
    EXPECT_EQ(claude.pidFor(store.defaultProfile()), record["pid"].get<Pid>());
    ASSERT_EQ(claude.runningInstances().size(), 1u);
}

TEST_F(LaunchTest, ProfileGetsItsDataDirectoryAsOneArgumentAndItsConfigDirectoryInTheEnvironment) {
    ScopedEnvironment agent({{"CLAUDE_CONFIG_DIR", homePath() + "/agent's own config"}});
    const std::string codeDir = homePath() + "/profiles/Work Code/claude";
    const std::string appDir = homePath() + "/profiles/Work Desktop/Claude data";
    const ResolvedProfile work = createProfile("work", codeDir, appDir);
    // Made with the profile, and since removed by the user.
    fs::remove_all(homePath() + "/profiles");

    ASSERT_TRUE(claude.launch(work));
    // Both directories exist once launch returns; the stand-in creates neither this fast.
    EXPECT_TRUE(fs::is_directory(codeDir));
    EXPECT_TRUE(fs::is_directory(appDir));

    const json record = waitForRecord(appDir, started);
    EXPECT_EQ(record["arguments"], json::array({"--user-data-dir=" + appDir}));
    EXPECT_EQ(record["userDataDir"], appDir);
    EXPECT_EQ(record["claudeConfigDir"], codeDir);
    auto expected = ownEnvironment();
    expected["CLAUDE_CONFIG_DIR"] = codeDir;
    EXPECT_EQ(environmentOf(record["pid"].get<pid_t>()), expected);
    EXPECT_TRUE(record["stdoutIsNullDevice"].get<bool>());
    EXPECT_TRUE(record["stderrIsPipe"].get<bool>());

    EXPECT_EQ(claude.pidFor(work), record["pid"].get<Pid>());
    EXPECT_EQ(claude.pidFor(store.defaultProfile()), std::nullopt);
}

// The package installed while the agent runs: the agent, having found nothing, finds it when it is
// next asked, starts it and lists its copy.
TEST_F(LaunchTest, ClaudeInstalledWhileTheAgentRunsIsFoundWhenNextNeeded) {
    const fs::path installed = homePath() + "/root/usr";
    const fs::path aside = homePath() + "/root/usr.before-install";
    fs::rename(installed, aside);
    ClaudeControl fresh(ClaudeControlPorts{defaults, homeDirectory, processes, launcher, workspace, accessibility,
                                           mainQueue, openPanel, alerts, app},
                        {}, homePath() + "/root");
    EXPECT_FALSE(fresh.isInstalled());
    EXPECT_TRUE(fresh.runningInstances().empty());

    fs::rename(aside, installed);
    const pid_t outside = startOutsideAgent({});
    const json record = waitForRecord(defaultDataDir(), started);
    EXPECT_EQ(record["pid"].get<pid_t>(), outside);
    // Listing is a question that needs Claude: the copy started by hand is seen.
    const auto running = fresh.runningInstances();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running.front().pid, outside);
    EXPECT_EQ(fresh.appPath(), launchPath());
    quitOutsideCopy(outside);

    const ResolvedProfile work = createProfile("work", homePath() + "/work/code", homePath() + "/work/app");
    ASSERT_TRUE(fresh.launch(work));
    waitForRecord(work.appDir, started);
    EXPECT_TRUE(openPanel.shown.empty());
}

}  // namespace
}  // namespace qv::test
