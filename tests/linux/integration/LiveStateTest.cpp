// Live state driven by the real workspace notifications: a copy that the agent did not start.

#include <chrono>
#include <memory>

#include "DesktopFixture.h"
#include "core/live/LiveState.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// The test collects the lists that LiveState delivers and polls the newest one, first for work
// with the started copy's pid, then for work with no pid after the copy has ended. The delegate is
// set before the copy starts.
class LiveStateTest : public DesktopTest {};

TEST_F(LiveStateTest, ACopyStartedOutsideTheAgentIsReportedRunningAndThenStopped) {
    const ResolvedProfile work = createProfile("work", homePath() + "/work/code", homePath() + "/work/app");
    auto delegate = std::make_shared<RecordingDelegate>();
    LiveState live(workspace, store, claude);
    live.setDelegate(delegate);

    // Nothing but the workspace's notifications makes it reconcile from here on.
    const pid_t pid = startOutsideAgent({"--user-data-dir=" + work.appDir});
    ASSERT_GT(pid, 0);
    const bool reportedRunning = runUntil(
        [&] {
            if (delegate->lists.empty()) return false;
            const auto info = entry(delegate->lists.back(), "work");
            // In the package layout, the fixture's default, the started process is itself the
            // copy's main process, so the two pids can be compared directly.
            return info && info->running && info->pid == pid;
        },
        10s);
    ASSERT_TRUE(reportedRunning) << delegate->lists.size() << " lists delivered";
    // This refers into lists, whose storage may move when another list is added, so it is used
    // only before the event loop runs again.
    const auto& running = delegate->lists.back();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0].profile.name, "default");
    EXPECT_FALSE(running[0].running);
    EXPECT_EQ(running[0].pid, std::nullopt);

    quitOutsideCopy(pid);
    const std::size_t before = delegate->lists.size();
    const bool reportedStopped = runUntil(
        [&] {
            if (delegate->lists.size() == before) return false;
            const auto info = entry(delegate->lists.back(), "work");
            return info && !info->running && !info->pid;
        },
        10s);
    EXPECT_TRUE(reportedStopped);
    EXPECT_TRUE(delegate->collisions.empty());
}

}  // namespace
}  // namespace qv::test
