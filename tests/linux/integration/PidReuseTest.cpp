// A copy's pid handed to an unrelated process. Runs in a pid namespace of its own (see
// scripts/virtual-desktop/in-pid-namespace.sh), where the next pid can be chosen through
// /proc/sys/kernel/ns_last_pid.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "DesktopFixture.h"
#include "core/menubar/MenuActions.h"
#include "tests/support/FakeManageWindow.h"

extern char** environ;

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Keeps the controller's list as the status menu does.
class ListKeeper : public LiveStateDelegate {
public:
    explicit ListKeeper(std::vector<ProfileInfo>& infos) : infos_(infos) {}
    void liveStateDidChange(const std::vector<ProfileInfo>& infos) override {
        infos_ = infos;
        ++lists;
    }
    void liveStateFoundCollisions(const std::vector<DirCollision>&) override {}
    int lists = 0;

private:
    std::vector<ProfileInfo>& infos_;
};

// Makes `pid` the next pid handed out in this namespace.
bool nextPidWillBe(pid_t pid) {
    std::ofstream last("/proc/sys/kernel/ns_last_pid");
    last << pid - 1;
    last.flush();
    return static_cast<bool>(last);
}

// Whether a signal is waiting for the process (it blocks the signal, so one sent stays there).
bool isPending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long bit = 1ULL << (signal - 1);
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
        if (std::stoull(line.substr(line.find(':') + 1), nullptr, 16) & bit) return true;
    }
    return false;
}

class PidReuseTest : public DesktopTest {
protected:
    void TearDown() override {
        for (pid_t* child : {&copy_, &victim_}) {
            if (*child <= 0) continue;
            kill(*child, SIGKILL);
            waitpid(*child, nullptr, 0);
            *child = 0;
        }
        DesktopTest::TearDown();
    }

    static pid_t spawn(const std::vector<std::string>& words, const posix_spawnattr_t* attributes = nullptr) {
        std::vector<std::string> copies = words;
        std::vector<char*> argv;
        for (auto& word : copies) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        return posix_spawn(&pid, argv[0], nullptr, attributes, argv.data(), environ) == 0 ? pid : 0;
    }

    // The copy, started as a user starts it from a terminal.
    pid_t startCopy(const std::string& dataDir) { return copy_ = spawn({launchPath(), "--user-data-dir=" + dataDir}); }

    void killCopy() {
        kill(copy_, SIGKILL);
        waitpid(copy_, nullptr, 0);
        copy_ = 0;
    }

    // A process that holds SIGTERM back, so a SIGTERM sent to it stays to be seen.
    pid_t startVictim() {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        posix_spawnattr_setsigmask(&attributes, &blocked);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        victim_ = spawn({"/bin/sleep", "600"}, &attributes);
        posix_spawnattr_destroy(&attributes);
        return victim_;
    }

    pid_t copy_ = 0;
    pid_t victim_ = 0;
};

TEST_F(PidReuseTest, CloseProfileNeverSignalsTheProcessThatTookTheEndedCopysPid) {
    const ResolvedProfile work = createProfile("work", homePath() + "/work/code", homePath() + "/work/app");
    // Without a window, nothing tells the agent that the copy has ended.
    control(work.appDir, "delay-window-ms", "600000");
    const pid_t copy = startCopy(work.appDir);
    ASSERT_GT(copy, 0);
    waitForRecord(work.appDir, [](const nlohmann::json& r) { return r["helperPids"].size() == 2; });

    std::vector<ProfileInfo> infos;
    auto keeper = std::make_shared<ListKeeper>(infos);
    LiveState liveState(workspace, store, claude);
    liveState.setDelegate(keeper);
    FakeManageWindow manageWindow;
    MenuActions actions({liveState, claude, mainQueue, app, manageWindow, alerts}, infos);
    liveState.reconcile();  // the menu opens
    ASSERT_EQ(entry(infos, "work")->pid, std::optional<Pid>(copy));

    // The copy dies and its pid goes to another program while the menu is open.
    killCopy();
    ASSERT_TRUE(nextPidWillBe(copy)) << "not in a pid namespace of its own: ns_last_pid cannot be written";
    ASSERT_EQ(startVictim(), copy) << "another process took the pid first";

    MenuItem close;
    close.action = MenuAction::closeProfile;
    close.representedObject = "work";
    const int before = keeper->lists;
    actions.perform(close, false);
    // The action ends in a reconciliation once its quit has settled.
    ASSERT_TRUE(runUntil([&] { return keeper->lists > before; }, 15s));

    EXPECT_FALSE(isPending(victim_, SIGTERM)) << "the victim was sent SIGTERM";
    EXPECT_EQ(waitpid(victim_, nullptr, WNOHANG), 0) << "the victim was ended";
    EXPECT_FALSE(entry(infos, "work")->running);
}

}  // namespace
}  // namespace qv::test
