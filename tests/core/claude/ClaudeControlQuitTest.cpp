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

    std::shared_ptr<FakeRunningApplication> start(Pid pid, const Behaviour& behaviour) {
        auto app = runCopy(pid, "/p/" + std::to_string(pid));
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

    claude.quit(80, [&](QuitResult r) {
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

TEST_F(ClaudeControlQuitTest, UnknownProcessIsAlreadyGoneAtOnce) {
    std::optional<QuitResult> result;
    claude.quit(4242, [&](QuitResult r) { result = r; });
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
    EXPECT_FALSE(held->isTerminated());
    EXPECT_EQ(held->forceTerminateRequests, 0);
    for (const auto& app : {quick, slow, held}) EXPECT_EQ(app->terminateRequests, 1);
}

TEST_F(ClaudeControlQuitTest, QuitAllCountsCopiesWithoutApplicationAsSettled) {
    processes.add(93, claude.binaryPath());  // listed, but its application is gone
    launcher.started.push_back(93);
    auto quick = start(94, endsOnRequest);
    int calls = 0;

    claude.quitAll([&] { ++calls; });

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(quick->terminateRequests, 1);
}

TEST_F(ClaudeControlQuitTest, PendingChecksDoNothingOnceTheControlIsGone) {
    auto held = start(95, ignoresRequest);
    int calls = 0;
    {
        ClaudeControl shortLived{ClaudeControlPorts{defaults, home, processes, launcher, workspace,
                                                    accessibility, mainQueue, openPanel, alerts, application}};
        shortLived.quit(95, [&](QuitResult) { ++calls; });
    }
    mainQueue.runUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(held->forceTerminateRequests, 0);
}

// Which running processes of the program a quit request may reach.
struct SignalCase {
    const char* name;
    std::optional<std::string> userDataDir;  // "work" stands for the work profile's directory
    enum class Lock { none, namesIt, namesAnother } lock;
    bool startedHere;
    bool startedByAChildOfThisAgent;
    bool signalled;
};

class ClaudeControlSignalTest : public ::testing::TestWithParam<SignalCase>, protected ClaudeControlHarness {
protected:
    ClaudeControlSignalTest() { installClaude(); }
};

TEST_P(ClaudeControlSignalTest, OnlyCopiesTiedToAProfileOrStartedHereAreAskedToQuit) {
    const SignalCase& c = GetParam();
    ProfileStore store(home, systemFiles());
    claude.useProfiles(store);
    const ResolvedProfile work = store.create("work", std::nullopt, std::nullopt);
    std::optional<std::string> dir = c.userDataDir;
    if (dir == "work") dir = work.appDir;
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

    std::optional<QuitResult> closed;
    claude.quit(pid, [&](QuitResult result) { closed = result; });
    bool allDone = false;
    claude.quitAll([&] { allDone = true; });

    EXPECT_EQ(app->terminateRequests, c.signalled ? 2 : 0);
    EXPECT_EQ(closed, c.signalled ? QuitResult::exited : QuitResult::alreadyGone);
    EXPECT_TRUE(allDone);
    EXPECT_EQ(app->forceTerminateRequests, 0);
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
        SignalCase{"CopyOnADirectoryNoProfileKnows", "/elsewhere/app", Lock::namesIt, false, false, false},
        SignalCase{"StartedByThisAgent", std::nullopt, Lock::none, true, false, true},
        SignalCase{"StartedThroughALauncherThisAgentStarted", "/elsewhere/app", Lock::none, false, true, true}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
