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
#include "core/manage/ProfileRemoval.h"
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
        for (pid_t* child : {&copy_, &victim_, &successor_}) {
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

    // A copy started without a window, so that nothing tells the agent when it ends.
    pid_t startWindowlessCopy(const std::string& dataDir) {
        control(dataDir, "delay-window-ms", "600000");
        const pid_t pid = startCopy(dataDir);
        if (pid > 0) waitForRecord(dataDir, [](const nlohmann::json& r) { return r["helperPids"].size() == 2; });
        return pid;
    }

    // The status menu's list and its actions over the real backends.
    struct Menu {
        explicit Menu(PidReuseTest& test)
            : liveState(test.workspace, test.store, test.claude),
              actions({liveState, test.claude, test.mainQueue, test.app, manageWindow, test.alerts}, infos) {
            liveState.setDelegate(keeper);
        }
        std::vector<ProfileInfo> infos;
        std::shared_ptr<ListKeeper> keeper = std::make_shared<ListKeeper>(infos);
        LiveState liveState;
        FakeManageWindow manageWindow;
        MenuActions actions;
    };

    pid_t copy_ = 0;
    pid_t victim_ = 0;
    // A copy of Claude Desktop that took over an ended copy's pid.
    pid_t successor_ = 0;
};

TEST_F(PidReuseTest, CloseProfileNeverSignalsTheProcessThatTookTheEndedCopysPid) {
    const ResolvedProfile work = createProfile("work", homePath() + "/work/code", homePath() + "/work/app");
    const pid_t copy = startWindowlessCopy(work.appDir);
    ASSERT_GT(copy, 0);

    Menu menu(*this);
    menu.liveState.reconcile();  // the menu opens
    ASSERT_EQ(entry(menu.infos, "work")->pid, std::optional<Pid>(copy));

    // The copy dies and its pid goes to another program while the menu is open.
    killCopy();
    ASSERT_TRUE(nextPidWillBe(copy)) << "not in a pid namespace of its own: ns_last_pid cannot be written";
    ASSERT_EQ(startVictim(), copy) << "another process took the pid first";

    MenuItem close;
    close.action = MenuAction::closeProfile;
    close.representedObject = "work";
    const int before = menu.keeper->lists;
    menu.actions.perform(close, false);
    // The action ends in a reconciliation once its quit has settled.
    ASSERT_TRUE(runUntil([&] { return menu.keeper->lists > before; }, 15s));

    EXPECT_FALSE(isPending(victim_, SIGTERM)) << "the victim was sent SIGTERM";
    EXPECT_EQ(waitpid(victim_, nullptr, WNOHANG), 0) << "the victim was ended";
    EXPECT_FALSE(entry(menu.infos, "work")->running);
}

// What the user does to work once its pid has gone to another copy.
enum class StaleAction { closeProfile, switchToAnother, deleteFromManageWindow };

std::string PrintToString(StaleAction action) {
    switch (action) {
        case StaleAction::closeProfile: return "closeProfile";
        case StaleAction::switchToAnother: return "switchToAnother";
        case StaleAction::deleteFromManageWindow: return "deleteFromManageWindow";
    }
    return "?";
}

class StalePidTest : public PidReuseTest, public ::testing::WithParamInterface<StaleAction> {};

TEST_P(StalePidTest, TheCopyThatTookAProfilesPidIsNeverAskedToQuit) {
    const ResolvedProfile work = createProfile("work", homePath() + "/work/code", homePath() + "/work/app");
    const ResolvedProfile personal =
        createProfile("personal", homePath() + "/personal/code", homePath() + "/personal/app");
    const pid_t copy = startWindowlessCopy(work.appDir);
    ASSERT_GT(copy, 0);

    Menu menu(*this);
    ProfileRemoval removal(store, claude, mainQueue);
    menu.liveState.reconcile();  // the menu opens, or the Manage window shows the list
    const ProfileInfo shown = *entry(menu.infos, "work");
    ASSERT_EQ(shown.pid, std::optional<Pid>(copy));

    // While the user pauses, work ends and the untouched install's copy starts under its pid;
    // something lists the copies again (an activation, a link), and the list shown stays.
    // Neither copy shows a window, so no event tells the list shown that they came and went.
    killCopy();
    control(defaultDataDir(), "delay-window-ms", "600000");
    ASSERT_TRUE(nextPidWillBe(copy)) << "not in a pid namespace of its own: ns_last_pid cannot be written";
    successor_ = spawn({launchPath()});
    ASSERT_EQ(successor_, copy) << "another process took the pid first";
    waitForRecord(defaultDataDir(), [](const nlohmann::json& r) { return r["helperPids"].size() == 2; });
    claude.runningInstances();

    bool settled = false;
    const int before = menu.keeper->lists;
    switch (GetParam()) {
        case StaleAction::closeProfile: {
            MenuItem close;
            close.action = MenuAction::closeProfile;
            close.representedObject = "work";
            menu.actions.perform(close, false);
            // The action ends in a reconciliation once its quit has settled.
            settled = runUntil([&] { return menu.keeper->lists > before; }, 15s);
            break;
        }
        case StaleAction::switchToAnother: {
            MenuItem pick;
            pick.action = MenuAction::pick;
            pick.representedObject = "personal";
            menu.actions.perform(pick, false);
            // Once work's quit has settled, personal starts.
            settled = runUntil([&] { return record(personal.appDir).has_value(); }, 15s);
            break;
        }
        case StaleAction::deleteFromManageWindow:
            // The sheet's copy of the entry, confirmed with Delete.
            removal.remove(shown, [&] { settled = true; });
            settled = runUntil([&] { return settled; }, 15s);
            break;
    }
    ASSERT_TRUE(settled);

    ASSERT_TRUE(isAlive(successor_)) << "the copy that took work's pid was ended";
    // The stand-in answers a request for its record after every signal sent before it.
    const int asked = record(defaultDataDir())->value("recordRequests", 0);
    kill(successor_, SIGUSR1);
    const auto seen = waitForRecord(defaultDataDir(), [&](const nlohmann::json& r) { return r["recordRequests"] > asked; });
    EXPECT_EQ(seen["quitRequests"], 0) << "the copy that took work's pid was asked to quit";
}

INSTANTIATE_TEST_SUITE_P(Actions, StalePidTest,
                         ::testing::Values(StaleAction::closeProfile, StaleAction::switchToAnother,
                                           StaleAction::deleteFromManageWindow),
                         [](const auto& info) { return PrintToString(info.param); });

}  // namespace
}  // namespace qv::test
