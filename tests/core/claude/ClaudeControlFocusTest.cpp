/*
 * Tests how focus brings one running copy to the front, chosen by pid or by profile. A test puts
 * processes, applications and windows into the harness's fakes, calls focus with a recorder and
 * then moves the fake main queue's clock by hand, so the three-second wait for a window costs no
 * real time. What is checked before the clock moves has to happen inside the call itself; later
 * checks show the repeated looks for a window and their end.
 */
#include <gtest/gtest.h>

#include "tests/support/ClaudeControlHarness.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Records the one answer of a focus request and when it came.
struct FocusAnswer {
    int calls = 0;
    std::optional<bool> result;
    // Minus one marks an answer that has not come, as the queue's time starts at zero.
    Delay at{-1};
};

class ClaudeControlFocusTest : public ::testing::Test, protected ClaudeControlHarness {
protected:
    ClaudeControlFocusTest() { installClaude(); }

    // The callback keeps a reference to the answer, so the answer has to outlive every look still
    // waiting on the queue.
    std::function<void(bool)> recorder(FocusAnswer& answer) {
        return [this, &answer](bool found) {
            ++answer.calls;
            answer.result = found;
            answer.at = mainQueue.now();
        };
    }
};

TEST_F(ClaudeControlFocusTest, ProcessWithoutApplicationAnswersFalseAtOnce) {
    processes.add(50, claude.binaryPath());  // in the table, but no longer an application
    // Runs the same program under another pid: a lookup by program instead of pid would activate
    // this one.
    auto other = workspace.addApplication(51, claude.binaryPath());
    FocusAnswer answer;

    claude.focus(50, recorder(answer));

    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.result, false);
    EXPECT_EQ(other->activations, 0);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(ClaudeControlFocusTest, HiddenCopyWithWindowIsBroughtForwardBeforeFocusReturns) {
    auto app = runCopy(60, std::nullopt);
    app->hidden = true;
    FakeWindow minimized;
    minimized.minimized = true;
    const WindowRef window = accessibility.addWindow(60, minimized);
    const WindowRef second = accessibility.addWindow(60);
    FocusAnswer answer;

    claude.focus(60, recorder(answer));

    // Read before the queue runs, so a window that is there at the first look needs no delay.
    EXPECT_EQ(answer.result, true);
    EXPECT_EQ(app->unhideRequests, 1);
    EXPECT_FALSE(app->hidden);
    EXPECT_FALSE(accessibility.window(window).minimized);
    EXPECT_EQ(accessibility.window(window).raises, 1);
    EXPECT_EQ(accessibility.window(second).raises, 0);  // only the first window
    EXPECT_EQ(app->activations, 1);
    EXPECT_EQ(accessibility.prompts, 0);  // trusted: no prompt
    mainQueue.runUntilIdle();
    EXPECT_EQ(answer.calls, 1);
}

TEST_F(ClaudeControlFocusTest, WindowAppearingAfterOneSecondIsRaisedAtTheNextLook) {
    auto app = runCopy(61, std::nullopt);
    std::optional<WindowRef> window;
    mainQueue.asyncAfter(1000ms, [&] { window = accessibility.addWindow(61); });
    FocusAnswer answer;

    claude.focus(61, recorder(answer));
    mainQueue.advance(999ms);
    EXPECT_EQ(answer.calls, 0);
    mainQueue.runUntilIdle();

    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.result, true);
    // A range, because the window can come just before or just after a look: added at 1000 ms, it
    // has to be seen by 1250 ms.
    EXPECT_GE(answer.at, 1000ms);
    EXPECT_LE(answer.at, 1250ms);
    ASSERT_TRUE(window);
    EXPECT_EQ(accessibility.window(*window).raises, 1);
    EXPECT_EQ(app->activations, 1);
}

TEST_F(ClaudeControlFocusTest, NoWindowWithinThreeSecondsActivatesAndAnswersFalse) {
    auto app = runCopy(62, std::nullopt);
    FocusAnswer answer;

    claude.focus(62, recorder(answer));
    mainQueue.advance(2999ms);
    EXPECT_EQ(answer.calls, 0);
    // Activation without a window is the last resort, so it must not come before the limit at 3000
    // ms.
    EXPECT_EQ(app->activations, 0);
    mainQueue.runUntilIdle();

    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.result, false);
    EXPECT_EQ(answer.at, 3000ms);
    EXPECT_EQ(app->activations, 1);
}

TEST_F(ClaudeControlFocusTest, UntrustedAgentAsksOnEveryCallAndCannotSeeWindows) {
    accessibility.trusted = false;
    auto app = runCopy(63, std::nullopt);
    const WindowRef window = accessibility.addWindow(63);
    FocusAnswer first;
    FocusAnswer second;

    claude.focus(63, recorder(first));
    // Asked while the first request is still waiting: both run to their own end, which makes two
    // prompts and two activations.
    claude.focus(63, recorder(second));
    mainQueue.runUntilIdle();

    EXPECT_EQ(accessibility.prompts, 2);
    EXPECT_EQ(first.result, false);
    EXPECT_EQ(second.result, false);
    EXPECT_EQ(first.at, 3000ms);
    EXPECT_EQ(accessibility.window(window).raises, 0);
    EXPECT_EQ(app->activations, 2);
}

TEST_F(ClaudeControlFocusTest, ProfileFocusAddressesItsOwnCopy) {
    const ResolvedProfile defaultProfile{"default", "/h/.claude", "/h/.config/Claude"};
    const ResolvedProfile work{"work", "/p/work/code", "/p/work/app"};
    // The directory given at the start tells the copies apart; the one started without any belongs
    // to the default profile.
    auto defaultCopy = runCopy(70, std::nullopt);
    auto workCopy = runCopy(71, work.appDir);
    const WindowRef defaultWindow = accessibility.addWindow(70);
    const WindowRef workWindow = accessibility.addWindow(71);
    FocusAnswer answer;

    claude.focus(work, recorder(answer));

    EXPECT_EQ(answer.result, true);
    EXPECT_EQ(accessibility.window(workWindow).raises, 1);
    EXPECT_EQ(accessibility.window(defaultWindow).raises, 0);
    EXPECT_EQ(workCopy->activations, 1);
    EXPECT_EQ(defaultCopy->activations, 0);

    claude.focus(defaultProfile, recorder(answer));
    EXPECT_EQ(accessibility.window(defaultWindow).raises, 1);
}

TEST_F(ClaudeControlFocusTest, ProfileNotRunningAnswersFalseAtOnce) {
    // A copy of Claude does run, but on another directory, so it must not stand in for the work
    // profile.
    runCopy(72, "/p/other/app");
    FocusAnswer answer;

    claude.focus(ResolvedProfile{"work", "/p/work/code", "/p/work/app"}, recorder(answer));

    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.result, false);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

}  // namespace
}  // namespace qv::test
