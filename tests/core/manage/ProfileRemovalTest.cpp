/*
 * Removes profiles through ProfileRemoval with the harness's fake copies and hand-driven main
 * queue, and checks when the profile leaves the store and when the done callback runs. A stopped
 * profile goes within the remove call; for a running one, its copy is asked to quit and the
 * deletion follows on the main queue once that quit has settled. Time moves only when a test
 * advances or drains the queue, so what is expected between two steps holds at that exact moment.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/manage/ProfileRemoval.h"
#include "core/profiles/ProfileStore.h"
#include "tests/support/ClaudeControlHarness.h"
#include "tests/support/SystemFiles.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

class ProfileRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.installClaude();
        work = store.create("work", std::nullopt, std::nullopt);
    }

    bool profileExists(const std::string& name) {
        for (const auto& profile : store.loadAll())
            if (profile.name == name) return true;
        return false;
    }

    // Declared ahead of store and removal, which are initialised from it. Destruction runs in
    // reverse, so removal goes while the queue it uses still exists.
    ClaudeControlHarness harness;
    ProfileStore& store = harness.store;
    ProfileRemoval removal{store, harness.claude, harness.mainQueue};
    ResolvedProfile work;
    int doneCalls = 0;
    std::function<void()> done = [this] { ++doneCalls; };
};

TEST_F(ProfileRemovalTest, ConfirmationTextsFollowTheRunningState) {
    const auto stopped = ProfileRemoval::confirmation({work, false, std::nullopt});
    EXPECT_EQ(stopped.style, AlertStyle::warning);
    EXPECT_EQ(stopped.messageText, "Delete profile \u201Cwork\u201D?");
    EXPECT_EQ(stopped.informativeText,
              "Its Claude Desktop and Claude Code data stay on disk; only the profile pointer is removed.");
    EXPECT_EQ(stopped.buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    EXPECT_TRUE(stopped.hasDestructiveAction);

    EXPECT_EQ(
        ProfileRemoval::confirmation({work, true, 42}).informativeText,
        "This profile is currently running \u2014 deleting it will quit Claude first. Its Claude Desktop "
        "and Claude Code data stay on disk; only the profile pointer is removed.");
}

TEST_F(ProfileRemovalTest, StoppedProfileIsDeletedAtOnceKeepingItsData) {
    removal.remove({work, false, std::nullopt}, done);
    EXPECT_FALSE(profileExists("work"));
    EXPECT_EQ(doneCalls, 1);
    // The directory came with the profile's creation and must outlive it.
    EXPECT_TRUE(std::filesystem::is_directory(work.appDir));
    EXPECT_TRUE(harness.workspace.applications.empty());
}

TEST_F(ProfileRemovalTest, TheBuiltInProfileIsNeverRemoved) {
    // The refusal is silent: done is not called, so a caller that waits for it must ask canRemove
    // first.
    removal.remove({store.defaultProfile(), false, std::nullopt}, done);
    EXPECT_EQ(doneCalls, 0);
    EXPECT_FALSE(ProfileRemoval::canRemove({store.defaultProfile(), false, std::nullopt}));
}

TEST_F(ProfileRemovalTest, RunningProfileIsDeletedOnlyAfterItsCopyExited) {
    auto copy = harness.runCopy(42, work.appDir);
    removal.remove({work, true, 42}, done);
    EXPECT_EQ(copy->terminateRequests, 1);

    harness.mainQueue.advance(1s);
    EXPECT_TRUE(profileExists("work")) << "still waiting for the copy to exit";
    copy->terminated = true;
    // One 250 ms step is enough for the next look at the copy to find it ended and for the
    // deletion to run.
    harness.mainQueue.advance(250ms);
    EXPECT_FALSE(profileExists("work"));
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(ProfileRemovalTest, DeletionWaitsForTheMainQueueEvenWhenTheQuitSettlesAtOnce) {
    auto copy = harness.runCopy(42, work.appDir);
    copy->endsOnTerminate = true;
    removal.remove({work, true, 42}, done);
    // The copy ended inside the remove call, yet the profile is still there until the queue runs,
    // with no time passing.
    EXPECT_TRUE(profileExists("work"));
    harness.mainQueue.runDue();
    EXPECT_FALSE(profileExists("work"));
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(ProfileRemovalTest, ACopyHeldByItsOwnDialogDoesNotStopTheDeletion) {
    auto copy = harness.runCopy(42, work.appDir);
    harness.accessibility.addWindow(42);
    removal.remove({work, true, 42}, done);
    // The quit is given up after ten seconds: 9 s falls short of that, 9 + 2 = 11 s is past it.
    harness.mainQueue.advance(9s);
    EXPECT_TRUE(profileExists("work"));
    harness.mainQueue.advance(2s);
    EXPECT_FALSE(profileExists("work"));
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(copy->forceTerminateRequests, 0) << "the copy goes on running";
}

TEST_F(ProfileRemovalTest, TheCopyThatTookTheSheetsPidIsNotQuit) {
    auto copy = harness.runCopy(42, work.appDir);
    harness.claude.runningInstances();  // the list the sheet opened from: work runs as 42
    const ProfileInfo sheet{work, true, 42};
    // Before the user confirms, work ends and the untouched install's copy starts as 42, and
    // its start is noticed.
    copy->terminated = true;
    harness.processes.remove(42);
    auto successor = harness.runOutsideCopy(42, std::nullopt);
    harness.writeLock(std::nullopt, 42);
    successor->endsOnTerminate = true;
    harness.claude.runningInstances();

    removal.remove(sheet, done);
    harness.mainQueue.runUntilIdle();
    // Pid 42 now belongs to a copy without work's directory, so the number in the sheet's info is
    // not enough to quit it. Work counts as ended and its deletion goes ahead.
    EXPECT_EQ(successor->terminateRequests, 0);
    EXPECT_EQ(successor->forceTerminateRequests, 0);
    EXPECT_FALSE(profileExists("work"));
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(ProfileRemovalTest, AFailedDeletionStillReportsDone) {
    store.deleteProfile("work");
    removal.remove({work, false, std::nullopt}, done);
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(ProfileRemovalTest, NothingRunsAfterTheRemovalIsGone) {
    auto copy = harness.runCopy(42, work.appDir);
    copy->endsOnTerminate = true;
    {
        // The quit settles inside remove, which leaves the deletion waiting on a queue that
        // outlives this object. Once the object is destroyed, that step must neither delete nor
        // call done.
        ProfileRemoval shortLived{store, harness.claude, harness.mainQueue};
        shortLived.remove({work, true, 42}, done);
    }
    harness.mainQueue.runUntilIdle();
    EXPECT_EQ(doneCalls, 0);
    EXPECT_TRUE(profileExists("work"));
}

}  // namespace
}  // namespace qv::test
