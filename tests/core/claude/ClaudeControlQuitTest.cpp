#include <gtest/gtest.h>

#include "core/profiles/ProfileStore.h"
#include "tests/support/ClaudeControlHarness.h"
#include "tests/support/SystemFiles.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// How a copy reacts to the quit request.
struct Behaviour {
    bool endsOnRequest = false;
    std::optional<Delay> endsAfter;  // ends by itself this long after the request
    bool hasWindow = false;
};
const Behaviour endsOnRequest{true, std::nullopt, false};
Behaviour endsAfter(Delay delay) { return {false, delay, false}; }
const Behaviour heldByDialog{false, std::nullopt, true};
const Behaviour ignoresRequest{};

class ClaudeControlQuitHarness : protected ClaudeControlHarness {
protected:
    ClaudeControlQuitHarness() { installClaude(); }

    // The profile whose copy start(pid, ...) runs.
    static ResolvedProfile profileOf(Pid pid) {
        return {"p" + std::to_string(pid), "/c/" + std::to_string(pid), "/p/" + std::to_string(pid)};
    }

    std::shared_ptr<FakeRunningApplication> start(Pid pid, const Behaviour& behaviour) {
        auto app = runCopy(pid, profileOf(pid).appDir);
        app->endsOnTerminate = behaviour.endsOnRequest;
        if (behaviour.endsAfter) mainQueue.asyncAfter(*behaviour.endsAfter, [app] { app->terminated = true; });
        if (behaviour.hasWindow) accessibility.addWindow(pid);
        return app;
    }
};

struct QuitCase {
    const char* name;
    Behaviour behaviour;
    bool trusted;
    QuitResult expected;
    Delay expectedAt;
    bool runningAfterwards;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitCases : public ::testing::TestWithParam<QuitCase>, protected ClaudeControlQuitHarness {};

TEST_P(QuitCases, SettlesAsExpected) {
    const auto& c = GetParam();
    accessibility.trusted = c.trusted;
    auto app = start(80, c.behaviour);
    int calls = 0;
    std::optional<QuitResult> result;
    Delay at{-1};

    claude.quit(profileOf(80), [&](QuitResult r) {
        ++calls;
        result = r;
        at = mainQueue.now();
    });
    if (c.expectedAt == 0ms) {
        EXPECT_EQ(calls, 1);  // before quit returned
    } else {
        mainQueue.advance(c.expectedAt - 1ms);
        EXPECT_EQ(calls, 0);
    }
    mainQueue.runUntilIdle();

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(at, c.expectedAt);
    EXPECT_EQ(app->terminateRequests, 1);
    EXPECT_EQ(app->isTerminated(), !c.runningAfterwards);
    EXPECT_EQ(app->forceTerminateRequests, c.expected == QuitResult::forceKilled ? 1 : 0);
}

// The copy that ends at 2100 ms is reported at 2250 ms, since its end is noticed at the next look.
// The three that do not end by themselves are settled at 10000 ms, and there the window makes the
// difference.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, QuitCases,
    ::testing::Values(
        QuitCase{"endsAtOnce", endsOnRequest, true, QuitResult::exited, 0ms, false},
        QuitCase{"endsAfterTwoSeconds", endsAfter(2100ms), true, QuitResult::exited, 2250ms, false},
        QuitCase{"heldByItsOwnDialog", heldByDialog, true, QuitResult::blockedByOwnDialog, 10000ms, true},
        QuitCase{"ignoresWithoutWindow", ignoresRequest, true, QuitResult::forceKilled, 10000ms, false},
        // Without permission the window list cannot be read.
        QuitCase{"untrustedWithWindow", heldByDialog, false, QuitResult::forceKilled, 10000ms, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ClaudeControlQuitTest : public ::testing::Test, protected ClaudeControlQuitHarness {};

TEST_F(ClaudeControlQuitTest, AProfileWithoutACopyIsAlreadyGoneAtOnce) {
    start(4241, endsOnRequest);
    std::optional<QuitResult> result;
    claude.quit(profileOf(4242), [&](QuitResult r) { result = r; });
    EXPECT_EQ(result, QuitResult::alreadyGone);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(ClaudeControlQuitTest, QuitAllWithNothingRunningCompletesAtOnce) {
    processes.add(1, "/usr/bin/bash");
    int calls = 0;
    claude.quitAll([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(ClaudeControlQuitTest, QuitAllCompletesOnceWhenEveryCopyHasSettled) {
    // Two copies end at 0 and 2000 ms and the third settles at 10000 ms, so the callback has to
    // wait for that one.
    auto quick = start(90, endsOnRequest);
    auto slow = start(91, endsAfter(2000ms));
    auto held = start(92, heldByDialog);
    int calls = 0;
    Delay at{-1};

    claude.quitAll([&] {
        ++calls;
        at = mainQueue.now();
    });
    mainQueue.advance(9999ms);
    EXPECT_EQ(calls, 0);
    mainQueue.runUntilIdle();

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(at, 10000ms);
    EXPECT_TRUE(quick->isTerminated());
    EXPECT_TRUE(slow->isTerminated());
    // A copy held by its dialog counts as settled though it still runs, so completion does not
    // mean that all have ended.
    EXPECT_FALSE(held->isTerminated());
    EXPECT_EQ(held->forceTerminateRequests, 0);
    for (const auto& app : {quick, slow, held}) EXPECT_EQ(app->terminateRequests, 1);
}

TEST_F(ClaudeControlQuitTest, QuitAllCountsCopiesWithoutApplicationAsSettled) {
    processes.add(93, claude.binaryPath());  // listed, but its application is gone
    // Counts the process as started by this agent, which makes it one of the copies quitAll has to
    // deal with.
    launcher.started.push_back(93);
    auto quick = start(94, endsOnRequest);
    int calls = 0;

    claude.quitAll([&] { ++calls; });

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(quick->terminateRequests, 1);
}

TEST_F(ClaudeControlQuitTest, QuitAllReadsTheWholeTable) {
    // The table tells which ids it hands out, so listings after the first look only at new ones.
    processes.lastCreated = 95;
    processes.add(95, "/usr/bin/bash", {"-c", "exec claude"});  // a launcher this agent started
    launcher.started.push_back(95);
    auto app = workspace.addApplication(95, claude.binaryPath());
    app->endsOnTerminate = true;
    // Called for its effect: this first listing meets pid 95 while it is still bash.
    claude.runningInstances();
    // It replaced itself with Claude: no id went out, and its directory has no lock yet.
    processes.processes.back() = {95, claude.binaryPath(), {claude.binaryPath(), "--user-data-dir=/p/95"}, true, {}, 1};
    int calls = 0;

    // A listing that looked at new ids alone would skip 95, so the copy would get no request.
    claude.quitAll([&] { ++calls; });
    mainQueue.runUntilIdle();

    EXPECT_EQ(app->terminateRequests, 1);
    EXPECT_EQ(calls, 1);
}

TEST_F(ClaudeControlQuitTest, PendingChecksDoNothingOnceTheControlIsGone) {
    auto held = start(95, ignoresRequest);
    int calls = 0;
    {
        ClaudeControl shortLived{ports(), {}};
        shortLived.quit(profileOf(95), [&](QuitResult) { ++calls; });
    }
    mainQueue.runUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(held->forceTerminateRequests, 0);
}

// A copy listed at 80 ended, and 80 went to another process before the quit was asked for.
struct Successor {
    const char* name;
    std::string executable;  // empty: Claude's own program
    std::optional<std::string> userDataDir;  // absent: the untouched install's copy
    bool holdsItsLock;  // its data directory's lock names it: a copy that proves itself
};

void PrintTo(const Successor& s, std::ostream* os) { *os << s.name; }

class PidReuse : public ::testing::TestWithParam<Successor>, protected ClaudeControlQuitHarness {
protected:
    // The process that now has pid 80.
    std::shared_ptr<FakeRunningApplication> succeed(const std::shared_ptr<FakeRunningApplication>& copy) {
        const Successor& s = GetParam();
        const std::string executable = s.executable.empty() ? claude.binaryPath() : s.executable;
        copy->terminated = true;
        processes.remove(80);
        std::vector<std::string> arguments;
        if (s.userDataDir) arguments.push_back("--user-data-dir=" + *s.userDataDir);
        processes.add(80, executable, arguments);
        if (s.holdsItsLock) writeLock(s.userDataDir, 80);
        auto successor = workspace.addApplication(80, executable);
        successor->endsOnTerminate = true;
        return successor;
    }

    // The profile whose copy had 80 is quit, as Close Profile or a deletion asks: nothing
    // reaches the successor.
    void expectQuitLeavesAlone(const std::shared_ptr<FakeRunningApplication>& successor) {
        std::optional<QuitResult> result;
        claude.quit(profileOf(80), [&](QuitResult r) { result = r; });
        mainQueue.runUntilIdle();
        EXPECT_EQ(result, QuitResult::alreadyGone);
        EXPECT_EQ(successor->terminateRequests, 0);
        EXPECT_EQ(successor->forceTerminateRequests, 0);
    }
};

TEST_P(PidReuse, TheProcessThatTookOverAListedCopysPidIsNeverSignalled) {
    auto work = start(80, ignoresRequest);
    ASSERT_EQ(claude.runningInstances().size(), 1u);  // the listing a menu or a sheet is built from
    const auto successor = succeed(work);
    // The successor's start makes the agent list the copies again before the user answers.
    claude.runningInstances();

    expectQuitLeavesAlone(successor);
    EXPECT_EQ(work->terminateRequests, 0);
}

TEST_P(PidReuse, APidThatChangedHandsWhileItWasListedIsNotHeld) {
    auto work = start(80, ignoresRequest);
    std::shared_ptr<FakeRunningApplication> successor;
    // The copy ends and its pid is handed on between the reading of the process table and
    // the opening of its application.
    workspace.beforeLookup = [&](Pid pid) {
        // Hands the pid on at the first lookup of 80 and not again, so later lookups meet the same
        // successor.
        if (pid == 80 && !successor) successor = succeed(work);
    };
    const auto listed = claude.runningInstances();
    // The table was read while the copy still ran, so the copy is listed although its pid has
    // changed hands.
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(successor);

    // A successor that is itself a copy, of another profile, is no more the listed copy.
    expectQuitLeavesAlone(successor);
}

INSTANTIATE_TEST_SUITE_P(
    Successors, PidReuse,
    ::testing::Values(Successor{"anotherProgram", "/usr/bin/sleep", std::nullopt, false},
                      Successor{"anotherCopyWithoutItsLock", "", "/p/home", false},
                      Successor{"anotherProfilesCopy", "", "/p/home", true},
                      Successor{"theUntouchedInstallsCopy", "", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClaudeControlQuitTest, AProfileStartedAgainIsQuitUnderThePidItRunsWithNow) {
    auto first = start(80, ignoresRequest);
    claude.runningInstances();  // the menu's listing: the profile runs as 80
    first->terminated = true;
    processes.remove(80);
    auto again = runCopy(81, profileOf(80).appDir);
    again->endsOnTerminate = true;

    std::optional<QuitResult> result;
    claude.quit(profileOf(80), [&](QuitResult r) { result = r; });
    EXPECT_EQ(result, QuitResult::exited);
    EXPECT_EQ(again->terminateRequests, 1);
    EXPECT_EQ(first->terminateRequests, 0);
}

// Which running processes of the program a quit request may reach.
struct SignalCase {
    const char* name;
    // "work": the work profile's directory; "elsewhere": an absolute one no profile uses;
    // "relative": a relative path, which the agent's working directory would resolve.
    std::optional<std::string> userDataDir;
    enum class Lock { none, namesIt, namesAnother } lock;
    bool startedHere;
    bool startedByAChildOfThisAgent;
    bool signalled;
};

// Printed by name: gtest would print the object's bytes, its padding among them.
void PrintTo(const SignalCase& row, std::ostream* out) { *out << row.name; }

// Restores the working directory when the test ends.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedWorkingDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

class ClaudeControlSignalTest : public ::testing::TestWithParam<SignalCase>, protected ClaudeControlHarness {
protected:
    ClaudeControlSignalTest() { installClaude(); }
};

TEST_P(ClaudeControlSignalTest, OnlyCopiesThatProveThemselvesOrWereStartedHereAreAskedToQuit) {
    const SignalCase& c = GetParam();
    const ResolvedProfile work = store.create("work", std::nullopt, std::nullopt);
    // The lock of a relative directory lies in the agent's working directory here.
    ScopedWorkingDirectory cwd(temp.path());
    std::optional<std::string> dir = c.userDataDir;
    if (dir == "work") dir = work.appDir;
    if (dir == "elsewhere") dir = temp.str() + "/elsewhere/app";
    if (dir == "relative") dir = "relative/app";
    // The profile a Close Profile names: the one whose directory the copy runs on.
    const ResolvedProfile closed = dir ? ResolvedProfile{"closed", work.codeDir, *dir} : store.defaultProfile();
    constexpr Pid pid = 300;
    auto app = runOutsideCopy(pid, dir);
    app->endsOnTerminate = true;
    if (c.lock == SignalCase::Lock::namesIt) writeLock(dir, pid);
    if (c.lock == SignalCase::Lock::namesAnother) writeLock(dir, pid + 1);
    if (c.startedHere) launcher.started.push_back(pid);
    if (c.startedByAChildOfThisAgent) {
        processes.processes.back().parent = 299;  // the launcher the agent started
        processes.add(299, "/usr/bin/claude-launcher");
        launcher.started.push_back(299);
    }

    std::optional<QuitResult> result;
    claude.quit(closed, [&](QuitResult r) { result = r; });
    EXPECT_EQ(app->terminateRequests, c.signalled ? 1 : 0);
    EXPECT_EQ(result, c.signalled ? QuitResult::exited : QuitResult::alreadyGone);
    EXPECT_EQ(app->forceTerminateRequests, 0);

    // The same copy started again (a new process, as a new listing sees it), then Quit Claude.
    std::shared_ptr<FakeRunningApplication> again = app;
    if (c.signalled) {
        processes.remove(pid);
        again = runOutsideCopy(pid, dir);
        again->endsOnTerminate = true;
        if (c.startedByAChildOfThisAgent) processes.processes.back().parent = 299;
    }
    bool allDone = false;
    claude.quitAll([&] { allDone = true; });
    EXPECT_EQ(again->terminateRequests, c.signalled ? 1 : 0);
    EXPECT_TRUE(allDone);
    EXPECT_EQ(again->forceTerminateRequests, 0);
}

using Lock = SignalCase::Lock;
INSTANTIATE_TEST_SUITE_P(
    Cases, ClaudeControlSignalTest,
    ::testing::Values(
        // Every process of the program counts as the untouched copy by its arguments alone.
        SignalCase{"UnrelatedProcessOfTheProgram", std::nullopt, Lock::none, false, false, false},
        SignalCase{"UntouchedInstallHoldingItsLock", std::nullopt, Lock::namesIt, false, false, true},
        SignalCase{"UntouchedInstallWhoseLockNamesAnother", std::nullopt, Lock::namesAnother, false, false, false},
        SignalCase{"ProfileCopyHoldingItsLock", "work", Lock::namesIt, false, false, true},
        SignalCase{"ProfileCopyWithoutALock", "work", Lock::none, false, false, false},
        // Started by hand on a directory of its own, it proves itself as a profile's copy does.
        SignalCase{"CopyOnADirectoryNoProfileKnows", "elsewhere", Lock::namesIt, false, false, true},
        SignalCase{"CopyOnADirectoryWhoseLockNamesAnother", "elsewhere", Lock::namesAnother, false, false, false},
        SignalCase{"CopyOnARelativeDirectory", "relative", Lock::namesIt, false, false, false},
        SignalCase{"StartedByThisAgent", std::nullopt, Lock::none, true, false, true},
        SignalCase{"StartedThroughALauncherThisAgentStarted", "elsewhere", Lock::none, false, true, true}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
