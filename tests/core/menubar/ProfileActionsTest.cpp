// When each profile action is done: a command that does one ends then.

#include "core/menubar/ProfileActions.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/core/menubar/MenuBarHarness.h"

namespace qv::test {
namespace {

TEST(ProfileActionsTest, DoneOnceTheRequestsAreAnswered) {
    struct Case {
        const char* what;
        // Runs the action on work, with home running and work running or not.
        std::function<void(ProfileActions&, const ProfileInfo& work, ProfileActions::Done)> act;
        bool workRuns;
        // Whether it is done before home (asked to quit) has ended.
        bool doneAtOnce;
        std::vector<std::string> launched;
    };
    const std::vector<Case> cases{
        {"switching waits for home's quit, then starts work",
         [](ProfileActions& a, const ProfileInfo& w, auto done) { a.switchTo(w.profile, done); }, false, false,
         {"work"}},
        {"switching to a running profile focuses it",
         [](ProfileActions& a, const ProfileInfo& w, auto done) { a.switchTo(w.profile, done); }, true, true, {}},
        {"opening alongside starts at once",
         [](ProfileActions& a, const ProfileInfo& w, auto done) { a.openProfile(w.profile, done); }, false, true,
         {"work"}},
        {"closing waits for the copy to end",
         [](ProfileActions& a, const ProfileInfo& w, auto done) { a.close(w, done); }, true, false, {}},
        {"closing a stopped profile is done at once",
         [](ProfileActions& a, const ProfileInfo& w, auto done) { a.close(w, done); }, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuBarHarness h;
        const auto home = h.run("home");
        home->endsOnTerminate = false;
        std::shared_ptr<FakeRunningApplication> work;
        if (c.workRuns) {
            work = h.run("work");
            work->endsOnTerminate = false;
        } else {
            h.profile("work");
        }
        h.start();
        ProfileActions a({h.liveState(), h.claude, h.mainQueue}, h.controller->currentInfos(), {});
        int done = 0;
        c.act(a, *h.info("work"), [&done] { ++done; });
        h.mainQueue.advance(std::chrono::milliseconds(500));  // a focus settles well within this
        EXPECT_EQ(done, c.doneAtOnce ? 1 : 0);

        h.exit(home);
        if (work) h.exit(work);
        h.mainQueue.advance(std::chrono::seconds(1));
        EXPECT_EQ(done, 1);
        EXPECT_EQ(h.launchedProfiles(), c.launched);
    }
}

// The list the user chose from says work runs as a pid that, by the time of the choice, another
// copy has: work ended, and a copy of another profile took its pid. Whatever listed the copies
// since (an activation, a link) did not change the list shown.
TEST(ProfileActionsTest, AnEntryWhosePidWentToAnotherCopyQuitsNothing) {
    for (const bool switching : {false, true}) {
        SCOPED_TRACE(switching ? "switching to personal" : "closing work");
        MenuBarHarness h;
        const auto work = h.run("work");
        h.profile("personal");
        h.profile("other");
        h.start();
        ProfileActions a({h.liveState(), h.claude, h.mainQueue}, h.controller->currentInfos(), {});
        const ProfileInfo shown = *h.info("work");
        ASSERT_EQ(shown.pid, work->pid());

        h.exit(work);
        h.nextPid = work->pid();
        const auto other = h.run("other");
        h.claude.runningInstances();

        if (switching)
            a.switchTo(h.profile("personal"));
        else
            a.close(shown);
        h.mainQueue.advance(std::chrono::seconds(11));

        EXPECT_EQ(other->terminateRequests, 0);
        EXPECT_EQ(other->forceTerminateRequests, 0);
        EXPECT_EQ(h.launchedProfiles(), switching ? std::vector<std::string>{"personal"} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace qv::test
