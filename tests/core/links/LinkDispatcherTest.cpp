// Which copy a claude: link goes to, and how it is handed over, on virtual time.

#include <gtest/gtest.h>

#include "core/links/LinkDispatcher.h"
#include "core/links/LinkRouter.h"
#include "core/live/ActivationHistory.h"
#include "tests/core/menubar/MenuBarHarness.h"
#include "tests/support/FakeProfileChooser.h"

namespace qv::test {
namespace {

using Outcome = LinkResult::Outcome;

const std::string signIn = "claude://login/x?code=1";

// Joins the menu bar harness's fakes to a real dispatcher and activation history. Tests set up
// running copies and activations, open a link, then look at the launches recorded, the choosers
// shown and the failures told.
struct LinkDispatcherTest : ::testing::Test, MenuBarHarness {
    FakeProfileChooser chooser;
    ActivationHistory history{workspace, store, claude, mainQueue};
    // What the user is told of a start that failed.
    std::vector<FailedStart> told;
    // Keeps the address of history, which is declared above it and therefore built before it and
    // destroyed after it.
    LinkDispatcher dispatcher{{store, claude, chooser, appearance, mainQueue},
                              &history,
                              [this](const FailedStart& failed) { told.push_back(failed); }};

    LinkDispatcherTest() {
        // A started process only passes the link on; no copy of its own is left.
        launcher.onLaunch = nullptr;
    }

    // The copy's window comes to the front.
    void activate(const std::shared_ptr<FakeRunningApplication>& copy) {
        // The event carries a pid and an executable path but no profile name; the history has to
        // find the profile itself.
        workspace.post(WorkspaceEvent::didActivate, copy->pid(), binary);
    }

    // The one launch made: the profile's own arguments, then the link.
    void expectHandedTo(const std::string& name) {
        // A failed ASSERT leaves only this helper, not the calling test, but that keeps front()
        // from being called on an empty list.
        ASSERT_EQ(launcher.launches.size(), 1u);
        const auto& arguments = launcher.launches.front().arguments;
        // Default runs without --user-data-dir, so the link is its only argument; another profile
        // has two, with the link last.
        const std::vector<std::string> expected =
            name == "default" ? std::vector<std::string>{signIn}
                              : std::vector<std::string>{"--user-data-dir=" + profile(name).appDir, signIn};
        EXPECT_EQ(arguments, expected);
    }
};

TEST_F(LinkDispatcherTest, OneRunningCopyGetsTheLinkHowLongAgoItWasActive) {
    run("work");
    // No activation was posted and the clock is far past the recent window. With a single
    // candidate neither matters, and nobody is asked.
    mainQueue.advance(LinkRouter::recentActivation * 10);

    EXPECT_EQ(dispatcher.open(signIn), (LinkResult{Outcome::handedOver, "work", ""}));
    expectHandedTo("work");
    const LaunchRecord& launch = launcher.launches.front();
    ASSERT_TRUE(launch.environment);
    EXPECT_NE(std::find(launch.environment->begin(), launch.environment->end(),
                        std::pair<std::string, std::string>{"CLAUDE_CONFIG_DIR", profile("work").codeDir}),
              launch.environment->end());
    EXPECT_TRUE(chooser.shown.empty());
}

TEST_F(LinkDispatcherTest, SeveralRunningTheOneActiveLastRecentlyGetsIt) {
    const auto defaultCopy = run("default");
    const auto work = run("work");
    const auto personal = run("personal");
    activate(personal);
    mainQueue.advance(1min);
    activate(work);
    mainQueue.advance(1min);
    activate(defaultCopy);
    mainQueue.advance(10s);
    // The latest activation counts, not the first: default came to the front after work's earlier
    // one and would win without this.
    activate(work);  // back to work, which pressed "Sign in"
    // Exactly the limit still counts as recent; the next test goes 1 ms further and gets the
    // chooser.
    mainQueue.advance(LinkRouter::recentActivation);

    EXPECT_EQ(dispatcher.open(signIn), (LinkResult{Outcome::handedOver, "work", ""}));
    expectHandedTo("work");
    EXPECT_TRUE(chooser.shown.empty());
}

TEST_F(LinkDispatcherTest, StaleActivationAsksAmongTheRunningLastActiveFirst) {
    const auto defaultCopy = run("default");
    const auto work = run("work");
    run("personal");     // never active
    profile("stopped");  // not running: not offered
    activate(work);
    mainQueue.advance(1min);
    activate(defaultCopy);
    mainQueue.advance(LinkRouter::recentActivation + 1ms);

    // An index into the rows shown. They are ordered by latest activation, with the never active
    // last: default, then work, activated a minute earlier, then personal. So 1 picks work.
    chooser.answers = {1};
    EXPECT_EQ(dispatcher.open(signIn), (LinkResult{Outcome::handedOver, "work", ""}));
    ASSERT_EQ(chooser.shown.size(), 1u);
    const ChooserDescription& shown = chooser.shown.front();
    std::vector<std::string> names;
    for (const auto& entry : shown.entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"default", "work", "personal"}));
    EXPECT_EQ(shown.entries[1].dot, ProfileColor::dotImage("work", false, appearance.isDark()));
    EXPECT_EQ(shown.informativeText, signIn);
    expectHandedTo("work");
}

TEST_F(LinkDispatcherTest, TheCopyInFrontWhenTheAgentStartsCountsAsActiveThen) {
    run("default");
    const auto work = run("work");
    // No activation event is posted for work, so the history can learn of it only from the
    // frontmost pid, which has to be set before atStart is built.
    workspace.frontmost = work->pid();
    const Delay started = mainQueue.now();
    const int readsBefore = processes.argumentReads;
    ActivationHistory atStart{workspace, store, claude, mainQueue};
    // Which profile is in front is looked up later, not while the agent starts.
    EXPECT_EQ(processes.argumentReads, readsBefore);
    mainQueue.advance(std::chrono::seconds(1));
    LinkDispatcher later{{store, claude, chooser, appearance, mainQueue}, &atStart};
    // The time is that of the start, although the profile was looked up a second later.
    EXPECT_EQ(atStart.lastActivation("work"), started);
    EXPECT_EQ(atStart.lastActivation("default"), std::nullopt);

    // Still recent, counted from the start.
    mainQueue.advance(LinkRouter::recentActivation - std::chrono::seconds(1));
    // One second plus the rest of the window adds up to exactly recentActivation since the start,
    // the last moment that counts as recent.
    EXPECT_EQ(later.open(signIn), (LinkResult{Outcome::handedOver, "work", ""}));
    expectHandedTo("work");
}

// The copy in front at the start gives way to a later activation, whichever is read first.
TEST_F(LinkDispatcherTest, ALaterActivationOutweighsTheCopyInFrontAtTheStart) {
    const auto fallback = run("default");
    const auto work = run("work");
    workspace.frontmost = work->pid();
    ActivationHistory atStart{workspace, store, claude, mainQueue};
    mainQueue.advance(std::chrono::seconds(2));
    // Recorded by name before anything has asked for the copy in front at the start. Resolving
    // that copy afterwards must not set work back from two seconds to zero.
    atStart.record("work");
    EXPECT_EQ(atStart.lastActivation("work"), mainQueue.now());
    mainQueue.advance(std::chrono::seconds(2));
    workspace.post(WorkspaceEvent::didActivate, fallback->pid(), fallback->executablePath());
    EXPECT_EQ(atStart.lastActivation("default"), mainQueue.now());
    // One entry for each profile: work's start and its later activation share one.
    EXPECT_EQ(atStart.times().size(), 2u);
}

TEST_F(LinkDispatcherTest, EscapeInTheChooserGivesTheLinkToNobody) {
    run("default");
    run("work");  // nothing was ever active: as stale as can be

    // No answer was queued for the chooser, which stands for Escape. The result is declined and no
    // profile gets the link, not even default.
    EXPECT_EQ(dispatcher.open(signIn).outcome, Outcome::declined);
    EXPECT_EQ(chooser.shown.size(), 1u);
    EXPECT_TRUE(launcher.launches.empty());
}

TEST_F(LinkDispatcherTest, ActiveLastButSinceQuitAsksRatherThanGuessing) {
    run("default");
    run("personal");
    const auto work = run("work");
    activate(work);
    // Work has the newest activation but no longer runs, so it is no candidate. The two that do
    // run were never active, which leaves nothing to decide by.
    exit(work);

    chooser.answers = {0};
    dispatcher.open(signIn);
    EXPECT_EQ(chooser.shown.size(), 1u);
}

TEST_F(LinkDispatcherTest, NothingRunningStartsDefaultWithTheLink) {
    const auto work = run("work");
    activate(work);
    exit(work);

    // A recent activation does not bring a stopped profile back: the link goes to default, not to
    // work.
    EXPECT_EQ(dispatcher.open(signIn), (LinkResult{Outcome::startedDefault, "default", ""}));
    expectHandedTo("default");
    EXPECT_FALSE(launcher.launches.front().environment);  // the agent's own, as a launch of default
}

TEST_F(LinkDispatcherTest, RefusedLinkStartsNothingAndSaysWhy) {
    // A copy that could take a link is running, so the empty launch list below comes from the
    // refusal and not from a lack of targets.
    run("work");
    // The scheme has to match as a whole, up to its colon: "claude-evil:" merely begins alike, and
    // "CLAUDE" has no colon at all.
    for (const std::string link : {"https://claude.ai/login", "file:///etc/passwd", "claude-evil://x", "CLAUDE"}) {
        const LinkResult result = dispatcher.open(link);
        EXPECT_EQ(result.outcome, Outcome::refused) << link;
        EXPECT_EQ(result.message, "Only claude: links are accepted.") << link;
    }
    EXPECT_TRUE(launcher.launches.empty());
}

TEST_F(LinkDispatcherTest, ShellMetacharactersPassAsOneArgumentByteForByte) {
    run("work");
    const std::string link = R"(claude://x/$(touch${IFS}pwned);`id`|&>'"\*?~#!%0a)";
    dispatcher.open(link);
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches.front().arguments.back(), link);
    // The data directory argument and the link. A link split at any of its characters would raise
    // the count.
    EXPECT_EQ(launcher.launches.front().arguments.size(), 2u);
}

TEST_F(LinkDispatcherTest, FailedStartIsReported) {
    run("work");
    launcher.succeeds = false;
    EXPECT_EQ(dispatcher.open(signIn).outcome, Outcome::notStarted);
    // Told within open() itself; the queue has not been advanced.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, FailedStart::Kind::notStarted);
    EXPECT_EQ(told[0].profile, "work");
}

TEST_F(LinkDispatcherTest, AHandOverThatEndsAtOnceIsNoFailure) {
    run("work");
    ASSERT_EQ(dispatcher.open(signIn).outcome, Outcome::handedOver);
    // Status 0 while work's copy is running is how a successful hand-over ends.
    launcher.end(launcher.lastStarted, {0, std::nullopt, "", {}});
    // Past the 10 seconds after which StartWatchTest expects a start without a copy to be told, so
    // a late report would show up here too.
    mainQueue.advance(std::chrono::seconds(15));
    EXPECT_TRUE(told.empty());
}

TEST_F(LinkDispatcherTest, ACopyStartedForALinkThatDiesAtOnceIsTold) {
    // Nothing is running, so this process was meant to become the copy itself, and its early end
    // is a failure, unlike that of a hand-over.
    ASSERT_EQ(dispatcher.open(signIn).outcome, Outcome::startedDefault);
    launcher.end(launcher.lastStarted, {std::nullopt, 5, "SIGTRAP", {"No usable sandbox!"}});
    mainQueue.advance(std::chrono::seconds(15));
    // Still one report after 15 seconds: the end told at once is not followed by a second one when
    // the watch would have run out.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, FailedStart::Kind::endedAtOnce);
    EXPECT_EQ(told[0].profile, "default");
    EXPECT_EQ(told[0].lastErrorLines, std::vector<std::string>{"No usable sandbox!"});
}

}  // namespace
}  // namespace qv::test
