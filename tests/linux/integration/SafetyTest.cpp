// What the agent may take for Claude Desktop, and which processes it may signal: real
// programs, real processes, real signals.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "DesktopFixture.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int useItResponse = firstButtonResponse;

class SafetyTest : public DesktopTest {
protected:
    void TearDown() override {
        for (const pid_t pid : unrelated_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // Asked on purpose here, and counted by each test.
        openPanel.shown.clear();
        DesktopTest::TearDown();
    }

    // A copy of sleep in a folder laid out as a Chromium program's: resource packs and a V8
    // snapshot beside it. Not Claude, but nothing on Linux tells it apart from one.
    std::string sleepInAChromiumFolder() {
        const fs::path folder = homePath() + "/opt/sleeper";
        fs::create_directories(folder);
        fs::copy_file("/bin/sleep", folder / "sleeper", fs::copy_options::overwrite_existing);
        std::ofstream(folder / "resources.pak") << "pak";
        std::ofstream(folder / "snapshot_blob.bin") << "v8";
        return (folder / "sleeper").string();
    }

    // Some other process of the program, started by someone else.
    pid_t startUnrelated(const std::string& program) {
        std::vector<std::string> argv = {program, "600"};
        std::vector<char*> pointers = {argv[0].data(), argv[1].data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, pointers.data(), environ) != 0) return 0;
        unrelated_.push_back(pid);
        return pid;
    }

    std::vector<pid_t> unrelated_;
};

TEST_F(SafetyTest, ProgramsOfAnotherKindAreRefusedAndNothingIsRemembered) {
    const std::string installed = claude.appPath();
    fs::create_directories(homePath() + "/bin");
    fs::copy_file("/bin/sleep", homePath() + "/bin/sleep");
    for (const std::string& chosen : {std::string("/usr/bin/bash"), homePath() + "/bin/sleep"}) {
        openPanel.answers.push_back(chosen);
        EXPECT_FALSE(claude.promptForAppLocation()) << chosen;
        ASSERT_FALSE(alerts.shown.empty());
        EXPECT_EQ(alerts.shown.back().messageText, "That doesn't look like Claude.") << chosen;
    }
    EXPECT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(openPanel.shown.size(), 2u);
    EXPECT_FALSE(defaults.string("ClaudeAppPath"));
    EXPECT_EQ(claude.appPath(), installed);
}

TEST_F(SafetyTest, QuittingClaudeLeavesOtherProcessesOfTheChosenProgramRunning) {
    const std::string sleeper = sleepInAChromiumFolder();
    const pid_t first = startUnrelated(sleeper);
    const pid_t second = startUnrelated(sleeper);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // Not named like Claude Desktop: chosen only once confirmed.
    openPanel.answers.push_back(sleeper);
    alerts.answers.push_back({useItResponse, {}});
    ASSERT_TRUE(claude.promptForAppLocation());
    EXPECT_EQ(openPanel.shown.size(), 1u);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "Use sleeper as Claude Desktop?");
    ASSERT_EQ(claude.binaryPath(), fs::canonical(sleeper).string());
    ASSERT_TRUE(runUntil([&] { return claude.runningInstances().size() == 2; }, 5s));

    bool quitAllDone = false;
    claude.quitAll([&] { quitAllDone = true; });
    std::optional<QuitResult> closed;
    // Started without a data directory, each would be the untouched install's copy.
    claude.quit(store.defaultProfile(), [&](QuitResult result) { closed = result; });

    EXPECT_TRUE(quitAllDone);
    EXPECT_EQ(closed, QuitResult::alreadyGone);
    // A quit request would have ended sleep at once; give a stray signal time to land.
    runFor(300ms);
    EXPECT_TRUE(isAlive(first));
    EXPECT_TRUE(isAlive(second));

    // What this agent starts itself it may quit.
    ASSERT_TRUE(claude.launch(store.defaultProfile(), {"600"}));
    ASSERT_TRUE(runUntil([&] { return claude.runningInstances().size() == 3; }, 5s));
    bool secondQuitAllDone = false;
    claude.quitAll([&] { secondQuitAllDone = true; });
    ASSERT_TRUE(runUntil([&] { return secondQuitAllDone; }, 15s));
    EXPECT_EQ(claude.runningInstances().size(), 2u);
    EXPECT_TRUE(isAlive(first));
    EXPECT_TRUE(isAlive(second));
}

// Quit Claude reaches every copy its own data directory's lock proves, whichever directory that
// is; a process of the program whose directory's lock names another process is left alone.
TEST_F(SafetyTest, QuitClaudeEndsEveryCopyItsLockProvesAndNoOther) {
    const ResolvedProfile work = createProfile("work", homePath() + "/work/code", homePath() + "/work/app");
    const std::string ownDir = homePath() + "/by-hand/app";
    const std::string misledDir = homePath() + "/misled/app";
    const pid_t copy = startOutsideAgent({"--user-data-dir=" + work.appDir});
    const pid_t byHand = startOutsideAgent({"--user-data-dir=" + ownDir});
    const pid_t misled = startOutsideAgent({"--user-data-dir=" + misledDir});
    ASSERT_GT(copy, 0);
    ASSERT_GT(byHand, 0);
    ASSERT_GT(misled, 0);
    for (const std::string& dir : {work.appDir, ownDir, misledDir}) waitForManagedWindow(dir);
    // The misled copy's lock now names another process of this host.
    const fs::path lock = misledDir + "/SingletonLock";
    const std::string target = fs::read_symlink(lock).string();
    fs::remove(lock);
    fs::create_symlink(target.substr(0, target.rfind('-') + 1) + std::to_string(getpid()), lock);

    bool done = false;
    claude.quitAll([&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, 15s));

    EXPECT_TRUE(runUntil([&] { return !isAlive(copy); }, 5s)) << "the profile's copy goes on running";
    EXPECT_TRUE(runUntil([&] { return !isAlive(byHand); }, 5s)) << "the copy started by hand goes on running";
    EXPECT_TRUE(isAlive(misled)) << "a copy its lock does not name was signalled";
    EXPECT_EQ(record(misledDir).value()["quitRequests"], 0);
    quitOutsideCopy(misled);
}

}  // namespace
}  // namespace qv::test
