/*
 * Checks a /proc-backed process table against real processes, so expected values come from the
 * fixture's own children, the test process itself, or the kernel's files and calls. The
 * parameterized part is pure string splitting and starts nothing. The other tests mostly start a
 * probe copy through the inherited launcher, require a nonzero pid, then compare what the table
 * says about that pid. Other processes on the machine come and go meanwhile, so listings are
 * checked for known pids and for order, not for exact contents.
 */
#include "linux/process/ProcFsProcessTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "linux/process/ProcFs.h"
#include "tests/linux/process/ProbeFixture.h"

namespace qv::test {
namespace {

using namespace std::string_literals;

// The command line is a std::string because it carries embedded NULs; a C string would end at the
// first one.
struct SplitCase {
    std::string cmdline;
    std::vector<std::string> arguments;
};

// Printed by its command line: gtest would print the object's bytes, unset ones among them.
void PrintTo(const SplitCase& row, std::ostream* out) { *out << ::testing::PrintToString(row.cmdline); }

class SplitArguments : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitArguments, SplitsOnNul) {
    EXPECT_EQ(ProcFs::splitArguments(GetParam().cmdline), GetParam().arguments);
}

// The s suffix keeps the NULs inside each literal: "/bin/a\0"s has 7 characters, the last being
// the terminator of its one argument. A NUL ends an argument rather than separating two, so
// "/bin/a\0\0b\0\0" gives four arguments and no fifth after the final NUL.
INSTANTIATE_TEST_SUITE_P(
    Cmdlines, SplitArguments,
    ::testing::Values(SplitCase{""s, {}}, SplitCase{"/bin/a\0"s, {"/bin/a"}},
                      SplitCase{"/bin/a\0x y\0--user-data-dir=\0"s, {"/bin/a", "x y", "--user-data-dir="}},
                      // The last argument may run to the end without its NUL.
                      SplitCase{"/bin/a\0last"s, {"/bin/a", "last"}},
                      // Empty arguments are arguments.
                      SplitCase{"/bin/a\0\0b\0\0"s, {"/bin/a", "", "b", ""}}, SplitCase{"\0"s, {""}}));

class ProcFsProcessTableTest : public ProbeFixture {
protected:
    ProcFsProcessTable table;
};

TEST_F(ProcFsProcessTableTest, ReportsExecutableAndExactArguments) {
    const Pid pid = start(claude, {"--user-data-dir=/home/u/a dir with  spaces", "", "--user-data-dir="});
    ASSERT_NE(pid, 0);

    // Compared through reportedFormOf because the kernel reports a path with links resolved, and
    // the temporary directory may itself lie behind one.
    EXPECT_EQ(table.executablePath(pid), table.reportedFormOf(claude));
    EXPECT_EQ(table.arguments(pid),
              (std::vector<std::string>{claude, "--user-data-dir=/home/u/a dir with  spaces", "",
                                        "--user-data-dir="}));
}

TEST_F(ProcFsProcessTableTest, ReportsTheParentEvenOfAProgramNamedWithParentheses) {
    // The kernel shows the name in parentheses before the parent: a name holding ") 1 ("
    // must not be read as the parent 1.
    const std::string odd = temp.str() + "/x) 1 (y";
    std::filesystem::copy_file(claude, odd);
    std::filesystem::permissions(odd, std::filesystem::perms::owner_all);
    const Pid pid = start(odd);
    ASSERT_NE(pid, 0);
    // The stat line here reads "<pid> (x) 1 (y) S <parent>", so only the last closing parenthesis
    // ends the name. The child was spawned directly by this process, which makes getpid() its
    // parent.
    EXPECT_EQ(table.parentPid(pid), getpid());
    EXPECT_EQ(table.parentPid(getpid()), getppid());
}

TEST_F(ProcFsProcessTableTest, ListsEveryProcessOnce) {
    const Pid first = start(claude);
    const Pid second = start(claude);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);

    const auto pids = table.allPids();
    EXPECT_EQ(std::count(pids.begin(), pids.end(), getpid()), 1);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), first), 1);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), second), 1);
    // Only processes: no entry such as "self" slips through as a number.
    EXPECT_TRUE(std::all_of(pids.begin(), pids.end(), [](Pid pid) { return pid > 0; }));
}

TEST_F(ProcFsProcessTableTest, TheLastCreatedIdCoversEveryProcessStartedSince) {
    const auto before = table.lastCreatedPid();
    ASSERT_TRUE(before.has_value());
    const Pid pid = start(claude);
    ASSERT_NE(pid, 0);
    // Read after the start, so the new pid lies between the marks. Ids wrap: with 32760 before and
    // 310 after, a pid of 305 is not above the first mark but is still in range, which is why the
    // wrapped case joins its two bounds with "or".
    const auto after = table.lastCreatedPid();
    ASSERT_TRUE(after.has_value());
    // Handed out in turn: the new process lies after the first mark, up to the second.
    const bool inTurn = *before <= *after ? pid > *before && pid <= *after : pid > *before || pid <= *after;
    EXPECT_TRUE(inTurn) << *before << " < " << pid << " <= " << *after;
}

TEST_F(ProcFsProcessTableTest, TheIdsHandedOutSinceAreLookedAtOneByOneAndThreadsAreNoProcesses) {
    const auto before = table.lastCreatedPid();
    const auto countBefore = table.idsHandedOut();
    ASSERT_TRUE(before && countBefore);
    const Pid pid = start(claude);
    ASSERT_NE(pid, 0);
    // A thread's id is handed out as a process's is; it stays alive while the ids are looked at.
    std::promise<Pid> threadId;
    std::promise<void> done;
    std::thread thread([&] {
        threadId.set_value(static_cast<Pid>(::gettid()));
        done.get_future().wait();
    });
    // Blocks until the thread has published its id, so both the probe's id and the thread's were
    // handed out before the second marks are read.
    const Pid tid = threadId.get_future().get();
    const auto after = table.lastCreatedPid();
    const auto countAfter = table.idsHandedOut();
    ASSERT_TRUE(after && countAfter);

    const auto among = table.processesAmong(*before, *after);
    // Must come before the join: the thread waits on this promise and would otherwise never end.
    done.set_value();
    thread.join();
    EXPECT_EQ(std::count(among.begin(), among.end(), pid), 1);
    // Linux lets /proc/<tid> be opened although the /proc listing omits it, so finding an entry
    // for an id does not prove that it is a process.
    EXPECT_EQ(std::count(among.begin(), among.end(), tid), 0);
    EXPECT_TRUE(std::is_sorted(among.begin(), among.end()));
    const bool inTurn = *before <= *after;
    EXPECT_TRUE(std::all_of(among.begin(), among.end(), [&](Pid id) {
        return inTurn ? id > *before && id <= *after : id > *before || id <= *after;
    }));
    // The probe and the thread account for two ids; anything else started on the machine meanwhile
    // can only add more, hence no exact count.
    EXPECT_GE(*countAfter - *countBefore, 2u);
}

TEST_F(ProcFsProcessTableTest, IdsGoRoundAfterTheLargest) {
    const Pid pid = start(claude);
    ASSERT_NE(pid, 0);
    std::ifstream limit("/proc/sys/kernel/pid_max");
    Pid pidMax = 0;
    limit >> pidMax;
    // pid_max is one past the largest id: a limit of 32768 makes 32767 the last one handed out.
    ASSERT_EQ(table.largestPid(), pidMax - 1);

    // From just below the largest round to the newest: both ends, in the order /proc lists them.
    const auto last = table.lastCreatedPid();
    ASSERT_TRUE(last.has_value());
    // The lower bound is exclusive. With 32767 as the largest id and 500 as the newest, the range
    // from 32766 covers 32767 and then 1 to 500, and the result is still expected in ascending
    // order, not in the order of handing out.
    const auto among = table.processesAmong(table.largestPid() - 1, *last);
    EXPECT_EQ(std::count(among.begin(), among.end(), pid), 1);
    EXPECT_EQ(std::count(among.begin(), among.end(), ::getpid()), 1);
    EXPECT_TRUE(std::is_sorted(among.begin(), among.end()));
}

TEST_F(ProcFsProcessTableTest, KernelOrderIsTheOrderOfTheListing) {
    const Pid first = start(claude);
    const Pid second = start(claude);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    const auto listed = table.allPids();
    const auto place = [&](Pid pid) { return std::find(listed.begin(), listed.end(), pid) - listed.begin(); };
    // Deliberately not in start order; the sort below takes each pid's place in the listing as the
    // reference.
    std::vector<Pid> ours{second, ::getpid(), first};
    std::sort(ours.begin(), ours.end(), [&](Pid a, Pid b) { return place(a) < place(b); });

    // The second pid is passed twice but expected once, so duplicates must be dropped as well as
    // the order restored.
    EXPECT_EQ(table.inKernelOrder({second, ::getpid(), first, second}), ours);
}

TEST_F(ProcFsProcessTableTest, TheHostNameIsTheOneLocksAreWrittenWith) {
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte still terminates a name
    // that was cut short.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(table.hostName(), std::string(host));
}

TEST_F(ProcFsProcessTableTest, LinkedBundleIsReportedResolved) {
    const Pid pid = start(linked);
    ASSERT_NE(pid, 0);

    const auto resolved = std::filesystem::canonical(claude).string();
    EXPECT_EQ(table.executablePath(pid), resolved);
    EXPECT_EQ(table.reportedFormOf(linked), resolved);
    // Argument 0 is the path as started, links and all.
    EXPECT_EQ(table.arguments(pid)->front(), linked);
}

TEST_F(ProcFsProcessTableTest, ReportedFormOfAnUnresolvablePathIsThePathItself) {
    const std::string missing = temp.str() + "/Missing.app/Contents/MacOS/Claude";
    // With nothing to resolve, the input comes back unchanged instead of as an empty or absent
    // value.
    EXPECT_EQ(table.reportedFormOf(missing), missing);
    EXPECT_EQ(table.reportedFormOf("relative/Claude"), "relative/Claude");
}

TEST_F(ProcFsProcessTableTest, AnotherExecutableReportsItsOwnPath) {
    const Pid pid = start(other);
    ASSERT_NE(pid, 0);
    EXPECT_EQ(table.executablePath(pid), table.reportedFormOf(other));
    EXPECT_NE(table.executablePath(pid), table.reportedFormOf(claude));
}

TEST_F(ProcFsProcessTableTest, ZombieAndGoneProcessesYieldNothing) {
    const Pid pid = start(claude, {"--probe-exit=0"});
    ASSERT_NE(pid, 0);
    // Waits by reading /proc, which does not reap: the child stays a zombie until reapExited()
    // collects it, so both states can be checked in turn.
    ASSERT_TRUE(waitUntil([&] { return processState(pid) == 'Z'; }));
    EXPECT_EQ(table.executablePath(pid), std::nullopt);
    EXPECT_EQ(table.arguments(pid), std::nullopt);

    ASSERT_TRUE(waitUntil([&] { return launcher.reapExited() == 1; }));
    EXPECT_EQ(table.executablePath(pid), std::nullopt);
    EXPECT_EQ(table.arguments(pid), std::nullopt);
    const auto pids = table.allPids();
    EXPECT_EQ(std::count(pids.begin(), pids.end(), pid), 0);
}

TEST_F(ProcFsProcessTableTest, RemovedExecutableKeepsItsPath) {
    // An application replaced or removed while it runs still reports where it was started from.
    const std::string executable = install(temp.str() + "/Updated.app");
    // Taken while the file still exists; after the removal the path could no longer be resolved.
    const auto resolved = table.reportedFormOf(executable);
    const Pid pid = start(executable);
    ASSERT_NE(pid, 0);
    std::filesystem::remove(executable);
    // Linux appends " (deleted)" to the /proc exe link once the file is unlinked, and that suffix
    // must not reach the caller.
    EXPECT_EQ(table.executablePath(pid), resolved);

    install(temp.str() + "/Updated.app");  // the new version, a different file at the same path
    // The path exists again, yet the process still runs the removed file, so its link keeps the
    // suffix and the answer must stay the same.
    EXPECT_EQ(table.executablePath(pid), resolved);
}

TEST_F(ProcFsProcessTableTest, ExecutableReallyNamedDeletedKeepsItsName) {
    const std::string executable = install(temp.str() + "/Odd.app");
    const std::string odd = executable + " (deleted)";
    std::filesystem::rename(executable, odd);
    const Pid pid = start(odd);
    ASSERT_NE(pid, 0);
    // Here the suffix belongs to the file's real name and the file is still present; cutting it
    // off unconditionally would report a path that was never started.
    EXPECT_EQ(table.executablePath(pid), table.reportedFormOf(odd));
}

}  // namespace
}  // namespace qv::test
