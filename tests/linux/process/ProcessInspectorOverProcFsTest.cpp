// The core's process inspection over the real /proc table, with real processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include "core/claude/ProcessInspector.h"
#include "linux/process/ProcFsProcessTable.h"
#include "tests/linux/process/ProbeFixture.h"
#include "tests/support/SystemFiles.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ProcessInspectorOverProcFsTest : public ProbeFixture {
protected:
    // Only this test's processes run from its temporary bundle paths.
    std::vector<RunningClaude> listed(const std::string& binaryPath) {
        return inspector.listRunningClaude(binaryPath);
    }
    // The pids in the order /proc lists them.
    std::vector<Pid> inKernelOrder(std::vector<Pid> pids) const {
        const auto all = table.allPids();
        std::ranges::sort(pids, {}, [&](Pid pid) { return std::ranges::find(all, pid) - all.begin(); });
        return pids;
    }

    ProcFsProcessTable table;
    ProcessInspector inspector{table, systemFiles()};
};

TEST_F(ProcessInspectorOverProcFsTest, ListsMainProcessesWithTheirDirectories) {
    const Pid plain = start(claude);
    const Pid spaced = start(claude, {"--user-data-dir=/home/u/My Profiles/work app"});
    const Pid empty = start(claude, {"--user-data-dir="});
    const Pid renderer = start(claude, {"--type=renderer", "--user-data-dir=/home/u/work"});
    const Pid elsewhere = start(other, {"--user-data-dir=/home/u/work"});
    ASSERT_TRUE(plain && spaced && empty && renderer && elsewhere);

    std::vector<RunningClaude> expected{
        {plain, std::nullopt}, {spaced, "/home/u/My Profiles/work app"}, {empty, ""}};
    const auto order = inKernelOrder({plain, spaced, empty});
    std::ranges::sort(expected, {}, [&](const RunningClaude& r) {
        return std::ranges::find(order, r.pid) - order.begin();
    });
    EXPECT_EQ(listed(claude), expected);

    // An empty directory is present: it is neither the untouched install nor any profile.
    EXPECT_EQ(inspector.pidForUserDataDir(std::nullopt, claude), plain);
    EXPECT_EQ(inspector.pidForUserDataDir("", claude), empty);
    EXPECT_EQ(inspector.pidForUserDataDir("/home/u/work", claude), std::nullopt);
    EXPECT_EQ(inspector.pidForUserDataDir("/home/u/work", other), elsewhere);
}

TEST_F(ProcessInspectorOverProcFsTest, FirstInKernelOrderWinsForTheSameDirectory) {
    const Pid first = start(claude, {"--user-data-dir=/d"});
    const Pid second = start(claude, {"--user-data-dir=/d"});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(inspector.pidForUserDataDir("/d", claude), inKernelOrder({first, second}).front());
    EXPECT_EQ(listed(claude).size(), 2U);
}

TEST_F(ProcessInspectorOverProcFsTest, LinkedBundleMatchesEitherWay) {
    // Started through the link, found under the real path, and the other way round.
    const Pid viaLink = start(linked, {"--user-data-dir=/l"});
    const Pid direct = start(claude, {"--user-data-dir=/c"});
    ASSERT_TRUE(viaLink && direct);
    EXPECT_EQ(inspector.pidForUserDataDir("/l", claude), viaLink);
    EXPECT_EQ(inspector.pidForUserDataDir("/c", linked), direct);
    EXPECT_EQ(listed(linked).size(), 2U);
}

TEST_F(ProcessInspectorOverProcFsTest, NothingRunningNothingListed) {
    start(other);
    EXPECT_THAT(listed(claude), IsEmpty());
    EXPECT_THAT(listed(temp.str() + "/Missing.app/Contents/MacOS/Claude"), IsEmpty());
}

TEST_F(ProcessInspectorOverProcFsTest, StartedWithoutAnyArgumentCountsAsTheUntouchedInstall) {
    // execve() with an empty argument vector: Linux hands the program one empty argument 0.
    char* noArguments[] = {nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, claude.c_str(), nullptr, nullptr, noArguments, environ), 0);
    waitForExec(pid);
    const auto found = listed(claude);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_THAT(found, ElementsAre(RunningClaude{pid, std::nullopt}));
}

}  // namespace
}  // namespace qv::test
