// Each Linux layout of Claude Desktop, with Chromium's process model: copies started from a
// terminal and from the agent are told apart from their helpers and launchers, and focus,
// close and quit reach the main processes only.

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DesktopFixture.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class LayoutTest : public DesktopTest, public ::testing::WithParamInterface<Layout> {
protected:
    LayoutTest() : DesktopTest(GetParam()) {}

    ResolvedProfile profile(const std::string& name) {
        return createProfile(name, homePath() + "/" + name + " code", homePath() + "/" + name + " --app");
    }

    // The main process of the copy on this data directory, once its window is up.
    pid_t mainOf(const std::string& dataDir) {
        waitForManagedWindow(dataDir);
        return record(dataDir).value_or(nlohmann::json::object()).value("pid", 0);
    }

    // What the agent sees: each profile's pid (absent: not running), and nothing else running.
    void expectCopies(const std::vector<std::pair<ResolvedProfile, std::optional<pid_t>>>& expected,
                      const char* when) {
        std::size_t running = 0;
        for (const auto& [profile, pid] : expected) {
            EXPECT_EQ(claude.pidFor(profile), pid) << profile.name << " " << when;
            running += pid ? 1 : 0;
        }
        EXPECT_EQ(claude.runningInstances().size(), running) << when;
    }

    void expectNobodySignalled(const std::vector<std::string>& dataDirs) {
        for (const auto& dir : dataDirs)
            for (const char* file : {"helper-signals", "launcher-signals"}) {
                std::ifstream in(fs::path(dir) / file);
                std::ostringstream text;
                text << in.rdbuf();
                EXPECT_FALSE(in.is_open()) << dir << "/" << file << ":\n" << text.str();
            }
    }
};

TEST_P(LayoutTest, CopiesAreToldApartAndOnlyTheirMainProcessesAreReached) {
    const ResolvedProfile work = profile("work");
    const ResolvedProfile home = profile("home");
    const ResolvedProfile untouched = store.defaultProfile();

    // A copy started from a terminal, and the untouched install started by the agent.
    const pid_t terminal = startOutsideAgent({"--user-data-dir=" + work.appDir});
    ASSERT_GT(terminal, 0);
    const pid_t workPid = mainOf(work.appDir);
    ASSERT_TRUE(claude.launch(untouched));
    const pid_t defaultPid = mainOf(defaultDataDir());
    ASSERT_GT(workPid, 0);
    ASSERT_GT(defaultPid, 0);
    EXPECT_EQ(workPid == terminal, GetParam() == Layout::package || GetParam() == Layout::bundle);
    // Told apart after Chromium's rewrite of the argument areas too.
    ASSERT_TRUE(runUntil([&] { return isRewritten(workPid) && isRewritten(defaultPid); }, 5s))
        << "the main processes never rewrote their arguments";
    expectCopies({{untouched, defaultPid}, {work, workPid}, {home, std::nullopt}}, "after the first two starts");

    // Switching to a running profile brings its window forward.
    const xcb_window_t workWindow = waitForManagedWindow(work.appDir);
    std::vector<bool> focused;
    claude.focus(work, [&](bool found) { focused.push_back(found); });
    ASSERT_TRUE(runUntil([&] { return !focused.empty(); }, 5s));
    EXPECT_EQ(focused, std::vector{true});
    EXPECT_TRUE(runUntil([&] { return observer.activeWindow() == workWindow; }, 5s)) << "work's window not active";

    // Opened alongside.
    ASSERT_TRUE(claude.launch(home));
    const pid_t homePid = mainOf(home.appDir);
    expectCopies({{untouched, defaultPid}, {work, workPid}, {home, homePid}}, "with three copies");

    // A second start on work's directory hands its arguments to the first copy and ends.
    const pid_t second = startOutsideAgent({"--user-data-dir=" + work.appDir, "https://claude.ai/new"});
    waitForRecord(work.appDir, [](const nlohmann::json& r) { return r.value("handedOver", nlohmann::json()).size() == 1; });
    int status = -1;
    EXPECT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    expectCopies({{untouched, defaultPid}, {work, workPid}, {home, homePid}}, "after the second start");

    // Closing one profile quits its main process only.
    std::vector<QuitResult> closed;
    claude.quit(home, [&](QuitResult result) { closed.push_back(result); });
    ASSERT_TRUE(runUntil([&] { return !closed.empty(); }, 12s));
    EXPECT_EQ(closed, std::vector{QuitResult::exited});
    expectCopies({{untouched, defaultPid}, {work, workPid}, {home, std::nullopt}}, "after closing home");

    // Quit Claude ends every copy, with its helpers and launchers.
    int completions = 0;
    claude.quitAll([&] { ++completions; });
    const bool allGone = runUntil(
        [&] {
            launcher.reapExited();
            return completions > 0 && !isAlive(workPid) && !isAlive(defaultPid);
        },
        12s);
    EXPECT_TRUE(allGone) << completions << " completions; work " << isAlive(workPid) << ", default "
                         << isAlive(defaultPid);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(record(work.appDir).value()["quitRequests"], 1);
    EXPECT_EQ(record(defaultDataDir()).value()["quitRequests"], 1);
    EXPECT_EQ(record(home.appDir).value()["quitRequests"], 1);
    EXPECT_EQ(waitpid(terminal, &status, 0), terminal) << "the terminal's start did not end";
    expectNobodySignalled({work.appDir, home.appDir, defaultDataDir()});
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         ::testing::Values(Layout::package, Layout::launcher, Layout::appImage, Layout::bundle),
                         [](const auto& info) { return layoutName(info.param); });

}  // namespace
}  // namespace qv::test
