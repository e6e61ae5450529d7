// Debian's real Chromium in Claude Desktop's place: the process model the agent is built
// for, from the real thing. Copies started from a terminal and from the menu show the right
// state before and after Chromium rewrites their argument areas, focus finds their windows,
// and Quit Claude ends them all.

#include <chrono>
#include <filesystem>
#include <memory>

#include "DesktopFixture.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class ChromiumTest : public DesktopTest {
protected:
    ChromiumTest() : DesktopTest(Layout::chromium) {}

    void SetUp() override {
        ASSERT_TRUE(fs::exists("/usr/lib/chromium/chromium")) << "Debian's chromium is missing; run scripts/install-deps.sh";
        DesktopTest::SetUp();
    }

    // Every live process of Chromium's program.
    std::vector<pid_t> chromiumProcesses() const {
        std::vector<pid_t> found;
        for (const Pid pid : processes.allPids())
            if (processes.executablePath(pid) == binary() && isAlive(pid)) found.push_back(pid);
        return found;
    }
};

TEST_F(ChromiumTest, StatesAreRightForATerminalCopyAndAMenuCopyAndQuitClaudeEndsThemAll) {
    const ResolvedProfile work = createProfile("work", homePath() + "/work code", homePath() + "/work app");
    auto delegate = std::make_shared<RecordingDelegate>();
    LiveState live(workspace, store, claude);
    live.setDelegate(delegate);
    // What the menu would show: the pid of each profile, absent when it is stopped.
    auto states = [&] {
        live.reconcile();
        const auto& list = delegate->lists.back();
        const auto running = [&](const char* name) { return entry(list, name).value().pid; };
        return std::pair{running("default"), running("work")};
    };
    const std::vector<pid_t> before = chromiumProcesses();

    // From a terminal, through the wrappers: the pid it was started as becomes the browser.
    const pid_t terminal = startOutsideAgent({"--user-data-dir=" + work.appDir});
    ASSERT_GT(terminal, 0);
    ASSERT_TRUE(runUntil([&] { return states().second == terminal; }, 30s))
        << "work never showed as running with pid " << terminal;
    EXPECT_EQ(states().first, std::nullopt) << "a helper counted as the untouched install";

    // From the menu: the untouched install.
    ASSERT_TRUE(claude.launch(store.defaultProfile()));
    std::optional<Pid> untouched;
    ASSERT_TRUE(runUntil([&] { return (untouched = states().first).has_value(); }, 30s)) << "default never ran";
    EXPECT_EQ(states().second, terminal);

    // Chromium rewrites its argument areas a little after the start; the states hold.
    ASSERT_TRUE(runUntil([&] { return isRewritten(terminal) && isRewritten(*untouched); }, 30s))
        << "Chromium never rewrote its argument area; work " << isRewritten(terminal) << ", default "
        << isRewritten(*untouched);
    EXPECT_EQ(states(), (std::pair<std::optional<Pid>, std::optional<Pid>>{untouched, terminal}));
    EXPECT_EQ(claude.runningInstances().size(), 2u);
    // Each copy has helpers of the same program (zygotes, GPU, network, renderers).
    ASSERT_TRUE(runUntil([&] { return chromiumProcesses().size() >= before.size() + 6; }, 30s))
        << chromiumProcesses().size() - before.size() << " Chromium processes: too few helpers to tell apart";
    EXPECT_EQ(states(), (std::pair<std::optional<Pid>, std::optional<Pid>>{untouched, terminal}));

    // Focus finds work's window by its main process.
    std::vector<bool> focused;
    claude.focus(work, [&](bool found) { focused.push_back(found); });
    ASSERT_TRUE(runUntil([&] { return !focused.empty(); }, 10s));
    EXPECT_EQ(focused, std::vector{true});

    int completions = 0;
    claude.quitAll([&] { ++completions; });
    const bool ended = runUntil(
        [&] {
            launcher.reapExited();
            return completions > 0 && chromiumProcesses().size() <= before.size();
        },
        20s);
    EXPECT_TRUE(ended) << completions << " completions, " << chromiumProcesses().size() << " Chromium processes left";
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(states(), (std::pair<std::optional<Pid>, std::optional<Pid>>{}));
}

}  // namespace
}  // namespace qv::test
