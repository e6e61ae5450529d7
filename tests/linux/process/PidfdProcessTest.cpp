/*
 * Checks that a process handle opened from a pid keeps referring to that one process, whatever
 * happens to the pid later. Probe copies are started through the fixture's launcher, wrapped in a
 * handle, then signalled, reaped or replaced, and the handle's answers are compared with /proc and
 * the process table. The order of reaping matters: an exited child stays a zombie and keeps its
 * pid until the launcher reaps it, and only then can the pid be handed out again.
 */
#include "linux/process/PidfdProcess.h"

#include <gtest/gtest.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "linux/process/ProcFsProcessTable.h"
#include "tests/linux/process/ProbeFixture.h"

namespace qv::test {
namespace {

class PidfdProcessTest : public ProbeFixture {
protected:
    ProcFsProcessTable table;
};

// A pidfd polls readable once its process has exited, so this waits for the exit without reaping
// the child. A timeout after 10 s (0) and a failed poll (-1) both count as false.
bool becomesReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 10'000) == 1;
}

// A child started here outside the launcher, killed and reaped at the end of the scope.
struct ForeignChild {
    Pid pid;
    ~ForeignChild() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// A new child with exactly this pid (clone3 with set_tid), running the program; 0 when
// the kernel does not allow it here.
Pid startWithPid(Pid pid, const std::string& program) {
    // set_tid takes an array with one pid per nested pid namespace, innermost first; a single
    // entry chooses the pid in the current namespace.
    pid_t wanted[] = {pid};
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<std::uintptr_t>(wanted);
    args.set_tid_size = 1;
    // Without flags or a stack of its own the child goes on from here as after fork(), on a copy
    // of the memory, and sees the result 0.
    const long result = ::syscall(SYS_clone3, &args, sizeof args);
    if (result == 0) {
        // If execv() fails, _exit() ends the child at once, so the copied test program does not
        // run on in a second process.
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    return result < 0 ? 0 : static_cast<Pid>(result);
}

TEST_F(PidfdProcessTest, HoldsARunningProcess) {
    const Pid pid = start(linked);
    ASSERT_NE(pid, 0);
    const PidfdProcess process(pid);

    ASSERT_TRUE(process.isValid());
    EXPECT_EQ(process.pid(), pid);
    // Started through Link.app, yet the resolved path is expected: the kernel records the file
    // that runs, not the link that led to it.
    EXPECT_EQ(process.executablePath(), table.reportedFormOf(claude));
    EXPECT_FALSE(process.isTerminated());
    EXPECT_TRUE(process.sendSignal(0));
    EXPECT_TRUE(isAlive(pid));
}

TEST_F(PidfdProcessTest, SignalsReachTheProcessAndEndAtItsExit) {
    const Pid pid = start(claude);
    ASSERT_NE(pid, 0);
    const PidfdProcess process(pid);
    ASSERT_TRUE(process.isValid());

    ASSERT_TRUE(process.sendSignal(SIGTERM));
    ASSERT_TRUE(becomesReadable(process.fd()));
    // Exited but not reaped yet: terminated all the same, and no more signals.
    EXPECT_EQ(processState(pid), 'Z');
    EXPECT_TRUE(process.isTerminated());
    EXPECT_FALSE(process.sendSignal(SIGKILL));

    ASSERT_TRUE(waitUntil([&] { return launcher.reapExited() == 1; }));
    EXPECT_TRUE(process.isTerminated());
    EXPECT_FALSE(process.sendSignal(SIGKILL));
    EXPECT_FALSE(process.sendSignal(0));
    // The path outlives the process, for whoever reports its exit.
    EXPECT_EQ(process.executablePath(), table.reportedFormOf(claude));
}

TEST_F(PidfdProcessTest, NoProcessNoHold) {
    const Pid pid = start(claude, {"--probe-exit=0"});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return launcher.reapExited() == 1; }));

    // To kill(), 0 means the caller's own process group and -1 every process it may signal, so
    // neither may ever pass as a process to hold.
    for (const Pid gone : {pid, Pid{0}, Pid{-1}}) {
        SCOPED_TRACE(gone);
        const PidfdProcess process(gone);
        EXPECT_FALSE(process.isValid());
        EXPECT_TRUE(process.isTerminated());
        EXPECT_FALSE(process.sendSignal(0));
        EXPECT_EQ(process.executablePath(), std::nullopt);
    }
}

TEST_F(PidfdProcessTest, NeverSignalsTheNextHolderOfItsPid) {
    const Pid pid = start(claude);
    ASSERT_NE(pid, 0);
    const PidfdProcess process(pid);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return launcher.reapExited() == 1; }));

    const Pid successor = startWithPid(pid, other);
    if (successor == 0) GTEST_SKIP() << "cannot choose a pid here (clone3 set_tid: " << errno << ")";
    const ForeignChild guard{successor};
    ASSERT_EQ(successor, pid);
    // Until its exec the new child still shows the test program as its executable; from here on
    // the pid really belongs to the other program.
    ASSERT_TRUE(waitUntil([&] { return table.executablePath(pid) == table.reportedFormOf(other); }));

    EXPECT_TRUE(process.isTerminated());
    EXPECT_FALSE(process.sendSignal(SIGKILL));
    EXPECT_EQ(process.executablePath(), table.reportedFormOf(claude));
    EXPECT_TRUE(isAlive(successor));
}

TEST_F(PidfdProcessTest, MovingHandsTheHoldOver) {
    const Pid pid = start(claude);
    ASSERT_NE(pid, 0);
    PidfdProcess first(pid);
    const int fd = first.fd();
    PidfdProcess second(std::move(first));
    EXPECT_EQ(second.fd(), fd);
    EXPECT_TRUE(second.sendSignal(0));
    EXPECT_FALSE(first.isValid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    // Assigning into the emptied object must make it usable again.
    first = std::move(second);
    EXPECT_TRUE(first.sendSignal(0));
}

}  // namespace
}  // namespace qv::test
