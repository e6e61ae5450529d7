// Quitting copies of the stand-in: the real ten-second wait, real signals, real windows.

#include <chrono>

#include "DesktopFixture.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Every completion of one quit request, and when it came.
struct QuitOutcome {
    // Holds one entry per completion, so comparing it with a one-element vector also fails if quit
    // completes twice.
    std::vector<QuitResult> results;
    Clock::duration after{};
    // True when the completion ran inside the quit call itself, before control came back to the
    // test.
    bool beforeReturn = false;
};

class QuitTest : public DesktopTest {
protected:
    // A running copy of a new profile whose window the window manager shows.
    ResolvedProfile runningCopy(const std::string& name, const std::vector<std::string>& controls = {}) {
        const ResolvedProfile profile =
            createProfile(name, homePath() + "/" + name + "/code", homePath() + "/" + name + "/app");
        // Written before the launch, so the copy finds its instructions from its first moment.
        for (const auto& file : controls) control(profile.appDir, file);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(claude.launch(profile));
        waitForManagedWindow(profile.appDir);
        return profile;
    }

    // Reads the pid from the copy's record and not the process table, so it still answers after
    // the copy has ended; value() throws if there is no record.
    pid_t pidOf(const ResolvedProfile& profile) { return record(profile.appDir).value()["pid"].get<pid_t>(); }

    QuitOutcome quitAndWait(const ResolvedProfile& profile) {
        auto outcome = std::make_shared<QuitOutcome>();
        const Clock::time_point start = Clock::now();
        bool returned = false;
        claude.quit(profile, [outcome, start, &returned](QuitResult result) {
            outcome->results.push_back(result);
            outcome->after = Clock::now() - start;
            outcome->beforeReturn = !returned;
        });
        // Set only after quit returns: a completion that runs during the call still sees false and
        // records beforeReturn as true.
        returned = true;
        // Longer than the ten-second wait, so a blocked or killed copy can still report. On a
        // timeout results stays empty and the caller's comparison fails.
        runUntil([&] { return !outcome->results.empty(); }, 15s);
        // Long enough for a second completion to show up if there were one.
        runFor(500ms);
        return *outcome;
    }
};

TEST_F(QuitTest, ACopyThatQuitsReportsExitedAtTheFirstCheckAfterItsExit) {
    const ResolvedProfile work = runningCopy("work");
    const pid_t pid = pidOf(work);
    const auto helpers = record(work.appDir).value()["helperPids"].get<std::vector<pid_t>>();
    ASSERT_EQ(helpers.size(), 2u);

    const QuitOutcome outcome = quitAndWait(work);

    ASSERT_EQ(outcome.results, std::vector{QuitResult::exited});
    // Far below ten seconds, which shows that the exit itself ended the wait.
    EXPECT_LT(outcome.after, 2s);
    EXPECT_FALSE(isAlive(pid));
    for (const pid_t helper : helpers)
        EXPECT_TRUE(runUntil([&] { return !isAlive(helper); }, 2s)) << "its helper " << helper << " outlived it";
}

TEST_F(QuitTest, ACopyHeldByItsOwnDialogIsLeftRunningAfterTenSeconds) {
    const ResolvedProfile work = runningCopy("work", {"on-quit-dialog"});
    const pid_t pid = pidOf(work);

    const QuitOutcome outcome = quitAndWait(work);

    ASSERT_EQ(outcome.results, std::vector{QuitResult::blockedByOwnDialog});
    EXPECT_GE(outcome.after, 10s);
    EXPECT_LT(outcome.after, 12s);
    EXPECT_TRUE(isAlive(pid));
    const json after = record(work.appDir).value();
    EXPECT_TRUE(after["dialog"].is_number()) << after.dump();
    EXPECT_EQ(after["quitRequests"], 1) << "asked to quit more than once";
}

TEST_F(QuitTest, ACopyWithoutWindowsStillRunningAfterTenSecondsIsForceKilled) {
    // This copy closes its windows but goes on running, so no dialog can account for the delay.
    const ResolvedProfile work = runningCopy("work", {"on-quit-close-windows"});
    const pid_t pid = pidOf(work);

    const QuitOutcome outcome = quitAndWait(work);

    ASSERT_EQ(outcome.results, std::vector{QuitResult::forceKilled});
    EXPECT_GE(outcome.after, 10s);
    EXPECT_LT(outcome.after, 12s);
    EXPECT_TRUE(record(work.appDir).value()["window"].is_null());
    // Polled, since the process may take a moment to disappear after forceKilled is reported.
    EXPECT_TRUE(runUntil([&] { return !isAlive(pid); }, 2s)) << "still running after the forced termination";
}

TEST_F(QuitTest, AProfileWhoseCopyHasEndedIsAlreadyGoneAtOnce) {
    const ResolvedProfile work = runningCopy("work");
    ASSERT_EQ(quitAndWait(work).results, std::vector{QuitResult::exited});
    // Reaped, so the pid names no process at all.
    ASSERT_TRUE(runUntil([&] { return launcher.reapExited() >= 0 && launcher.children().empty(); }, 2s));

    const QuitOutcome outcome = quitAndWait(work);

    EXPECT_EQ(outcome.results, std::vector{QuitResult::alreadyGone});
    // With no process to wait for, the result comes during the call.
    EXPECT_TRUE(outcome.beforeReturn);
}

TEST_F(QuitTest, QuitAllSettlesThreeCopiesOfMixedBehaviourAndCompletesOnce) {
    const ResolvedProfile quick = runningCopy("quick");
    // Not made with runningCopy, whose control files carry no value; the delay needs one.
    const ResolvedProfile slow = createProfile("slow", homePath() + "/slow/code", homePath() + "/slow/app");
    control(slow.appDir, "quit-delay-ms", "2000");
    ASSERT_TRUE(claude.launch(slow));
    waitForManagedWindow(slow.appDir);
    const ResolvedProfile held = runningCopy("held", {"on-quit-dialog"});
    ASSERT_EQ(claude.runningInstances().size(), 3u);

    int completions = 0;
    Clock::duration after{};
    bool bothOthersGoneAtTwoAndAHalfSeconds = false, slowRunningAtOneSecond = false;
    const Clock::time_point start = Clock::now();
    claude.quitAll([&] {
        ++completions;
        after = Clock::now() - start;
    });
    runFor(1s);
    // One second in, the two-second delay must still be holding the slow copy.
    slowRunningAtOneSecond = isAlive(pidOf(slow));
    runFor(1500ms);
    // Now 1 s + 1.5 s = 2.5 s in: slow's delay is over, while held still has most of its ten
    // seconds left.
    bothOthersGoneAtTwoAndAHalfSeconds = !isAlive(pidOf(quick)) && !isAlive(pidOf(slow));
    runUntil([&] { return completions > 0; }, 15s);
    // Sampled before the extra second below, so it shows held's state when quitAll completed.
    const bool heldRunningAtCompletion = isAlive(pidOf(held));
    runFor(1s);

    EXPECT_EQ(completions, 1);
    EXPECT_GE(after, 10s);
    // The waits must overlap: slow's 2 s followed by held's 10 s would already reach 12 s and fail
    // here.
    EXPECT_LT(after, 12s);
    EXPECT_TRUE(slowRunningAtOneSecond);
    EXPECT_TRUE(bothOthersGoneAtTwoAndAHalfSeconds);
    EXPECT_TRUE(heldRunningAtCompletion);
    EXPECT_EQ(claude.runningInstances().size(), 1u);
}

}  // namespace
}  // namespace qv::test
