#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/claude/ClaudeControl.h"
#include "core/profiles/ProfileStore.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeHomeDirectory.h"
#include "tests/support/FakeProcessTable.h"
#include "tests/support/FakeTaskLauncher.h"
#include "tests/support/FakeUserDefaults.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/FakeEntryWatch.h"
#include "tests/support/SystemFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualMainQueue.h"

namespace qv::test {

// A ClaudeControl over fakes, with a temporary home directory and the profiles kept there.
// Nothing is installed until the test asks for it.
struct ClaudeControlHarness {
    TempDir temp;
    FakeHomeDirectory home{temp.str() + "/home"};
    FakeUserDefaults defaults;
    FakeProcessTable processes;
    FakeTaskLauncher launcher;
    FakeWorkspace workspace;
    FakeAccessibility accessibility;
    VirtualMainQueue mainQueue;
    FakeOpenPanel openPanel;
    FakeAlertPresenter alerts;
    FakeApplication application;
    // System-wide places lie under <temp>/root, so nothing installed on this machine counts.
    std::string systemRoot = temp.str() + "/root";
    ProfileStore store{home, systemFiles()};
    // As the agent has it, the locks are read again only when the watch tells of a change: each
    // change a test makes to a lock is told through writeLock or changedLock.
    FakeEntryWatch lockWatch;
    ClaudeControl claude{ports(), {nullptr, &lockWatch}, systemRoot};

    ClaudeControlHarness() { std::filesystem::create_directories(home.currentUserHome()); }

    ClaudeControlPorts ports() {
        return {defaults,  home,   processes, launcher, workspace,    accessibility,
                mainQueue, openPanel, alerts,  application, systemFiles()};
    }

    // Places a bundle with an executable file at the path and returns the path.
    static std::string makeBundle(const std::string& bundlePath) {
        const std::filesystem::path executable = bundlePath + "/Contents/MacOS/Claude";
        std::filesystem::create_directories(executable.parent_path());
        std::ofstream(executable) << "\x7f" "ELF";
        std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
        return bundlePath;
    }

    // A Claude bundle under the temporary directory, remembered as the user's choice.
    std::string installClaude() {
        const std::string bundle = makeBundle(temp.str() + "/Apps/Claude.app");
        defaults.set("ClaudeAppPath", bundle);
        return bundle + "/Contents/MacOS/Claude";
    }

    // A running Claude Desktop main process that this agent started, in the process table
    // and the workspace.
    std::shared_ptr<FakeRunningApplication> runCopy(Pid pid, const std::optional<std::string>& userDataDir) {
        launcher.started.push_back(pid);
        return runOutsideCopy(pid, userDataDir);
    }

    // The same started by someone else.
    std::shared_ptr<FakeRunningApplication> runOutsideCopy(Pid pid, const std::optional<std::string>& userDataDir) {
        const std::string executable = claude.binaryPath();
        std::vector<std::string> arguments;
        if (userDataDir) arguments.push_back("--user-data-dir=" + *userDataDir);
        processes.add(pid, executable, arguments);
        return workspace.addApplication(pid, executable);
    }

    // Claude Desktop's lock in the data directory (the untouched install's when absent),
    // naming the pid as the copy that holds it.
    void writeLock(const std::optional<std::string>& userDataDir, Pid pid) {
        const std::string dir = userDataDir.value_or(home.configHome() + "/Claude");
        std::filesystem::create_directories(dir);
        std::filesystem::remove(dir + "/SingletonLock");
        std::filesystem::create_symlink("host-" + std::to_string(pid), dir + "/SingletonLock");
        changedLock(dir);
    }
    // Tells the watch that the lock of the data directory changed on disk.
    void changedLock(const std::string& dataDir) { lockWatch.touch(dataDir + "/SingletonLock"); }
};

}  // namespace qv::test
