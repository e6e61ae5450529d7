/*
 * Tests a lock on a file that has one holder at a time, within a process and between processes.
 * The lock lasts as long as the object acquire() returned, and isHeld() looks without taking it.
 */
#include "linux/system/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace qv::test {
namespace {

TEST(InstanceLockTest, OneHolderAtATimeUntilItGoes) {
    TempDir folder;
    const std::string path = (folder.path() / "agent.lock").string();
    EXPECT_FALSE(InstanceLock::isHeld(path));
    {
        auto held = InstanceLock::acquire(path);
        ASSERT_TRUE(held);
        EXPECT_TRUE(InstanceLock::isHeld(path));
        EXPECT_FALSE(InstanceLock::acquire(path));
        // Another process sees it held too, and cannot take it.
        const pid_t child = fork();
        // _exit() skips the destructors and test machinery copied by fork(); the child's answer
        // travels in its exit status alone.
        if (child == 0) _exit(InstanceLock::isHeld(path) && !InstanceLock::acquire(path) ? 0 : 1);
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_FALSE(InstanceLock::isHeld(path));
    EXPECT_TRUE(InstanceLock::acquire(path));
}

TEST(InstanceLockTest, ALinkInItsPlaceIsNotFollowed) {
    TempDir folder;
    const auto target = folder.path() / "elsewhere";
    const auto path = folder.path() / "agent.lock";
    std::filesystem::create_symlink(target, path);
    EXPECT_FALSE(InstanceLock::acquire(path.string()));
    // The link dangles, so opening it with creation would have made the target.
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace qv::test
