#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/X11TestClient.h"
#include "core/claude/ClaudeControl.h"
#include "core/live/LiveState.h"
#include "core/profiles/ProfileStore.h"
#include "linux/process/PosixSpawnTaskLauncher.h"
#include "linux/process/ProcFsProcessTable.h"
#include "linux/system/InotifyEntryWatch.h"
#include "linux/system/JsonUserDefaults.h"
#include "linux/system/QtMainQueue.h"
#include "linux/system/SystemHomeDirectory.h"
#include "linux/x11/X11Accessibility.h"
#include "linux/x11/X11Workspace.h"
#include "linux/x11/XcbConnection.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/QtEventLoop.h"
#include "tests/support/TempDir.h"

namespace qv::test {

// Sets environment variables for the life of the object and restores them afterwards.
class ScopedEnvironment {
public:
    // A value of nullopt unsets the variable.
    explicit ScopedEnvironment(std::map<std::string, std::optional<std::string>> values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Keeps every list and collision report that live state delivers.
class RecordingDelegate : public LiveStateDelegate {
public:
    void liveStateDidChange(const std::vector<ProfileInfo>& infos) override { lists.push_back(infos); }
    void liveStateFoundCollisions(const std::vector<DirCollision>& found) override { collisions.push_back(found); }

    std::vector<std::vector<ProfileInfo>> lists;
    std::vector<std::vector<DirCollision>> collisions;
};

// The entry of the named profile in a delivered list.
inline std::optional<ProfileInfo> entry(const std::vector<ProfileInfo>& infos, const std::string& name) {
    for (const auto& info : infos)
        if (info.profile.name == name) return info;
    return std::nullopt;
}

// How the stand-in is installed (see tests/standin/install-layout.sh); or Debian's real
// Chromium in the stand-in's place, behind an exec wrapper where Nix puts Claude Desktop's
// (~/.nix-profile/bin/claude-desktop), itself a wrapper of Debian's wrapper /usr/bin/chromium
// (a copy of both, for a Chromium program of the test's own).
enum class Layout { package, launcher, appImage, bundle, chromium };
std::string layoutName(Layout layout);

// The agent's real Linux backends and core on the virtual desktop, with the stand-in Claude
// Desktop installed in a fresh home directory in one of Linux's layouts (system-wide places
// under <home>/root; a copy of its own, so that copies of other tests running at the same
// time are never seen or signalled). The agent finds it as it would find Claude Desktop.
// Everything a test starts is ended and reaped afterwards, and the test fails if a process
// it started is left over or a zombie child remains.
class DesktopTest : public ::testing::Test {
protected:
    explicit DesktopTest(Layout layout = Layout::package);
    ~DesktopTest() override;
    void SetUp() override;
    void TearDown() override;

    const std::string& homePath() const { return homePath_; }
    Layout layout() const { return layout_; }
    // The program of this test's copy of the stand-in, as the kernel reports it; empty for
    // an AppImage, whose program lies in a new place at every start.
    std::string binary() const;
    // What a user starts: the package's link, the launcher, the image, the bundle's program.
    const std::string& launchPath() const { return launchPath_; }
    // The untouched install's data directory in the test's home.
    std::string defaultDataDir() const { return homePath_ + "/.config/Claude"; }

    ResolvedProfile createProfile(const std::string& name, const std::string& codeDir, const std::string& appDir);
    // Writes a control file into a data directory (created if need be).
    static void control(const std::string& dataDir, const std::string& file, const std::string& content = "");

    // What the stand-in wrote about itself; absent until it has.
    static std::optional<nlohmann::json> record(const std::string& dataDir);
    // Runs the event loop until the stand-in's record satisfies the condition; fails the test otherwise.
    nlohmann::json waitForRecord(const std::string& dataDir,
                                 const std::function<bool(const nlohmann::json&)>& condition,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the stand-in has a window that the window manager manages; returns it.
    xcb_window_t waitForManagedWindow(const std::string& dataDir);

    // Starts the stand-in the way a user would from a terminal, outside the agent.
    pid_t startOutsideAgent(const std::vector<std::string>& arguments);
    // Ends a copy started outside the agent with SIGTERM and waits for it.
    void quitOutsideCopy(pid_t pid);

    static bool isAlive(pid_t pid);
    // Whether the process's argument area reads as Chromium rewrites it: one string (the
    // rest zeroed) that begins with the program as the kernel reports it.
    static bool isRewritten(pid_t pid);
    static std::map<std::string, std::string> environmentOf(pid_t pid);
    static std::map<std::string, std::string> ownEnvironment();

private:
    void endLeftovers();
    // Every process of this test's install: its programs, launchers and images.
    std::vector<pid_t> processesOfInstall() const;

    QCoreApplication& application_;
    Layout layout_;
    TempDir home_;
    std::string homePath_;
    ScopedEnvironment environment_;
    std::string launchPath_;

protected:
    SystemHomeDirectory homeDirectory;
    JsonUserDefaults defaults;
    ProcFsProcessTable processes;
    PosixSpawnTaskLauncher launcher;
    XcbConnection x;
    X11Workspace workspace;
    X11Accessibility accessibility;
    QtMainQueue mainQueue;
    FakeOpenPanel openPanel;
    FakeAlertPresenter alerts;
    FakeApplication app;
    ProfileStore store;
    // As the agent follows the copies' locks.
    InotifyEntryWatch lockWatch;
    ClaudeControl claude;
    TestClient observer;

private:
    std::vector<pid_t> outside_;
};

}  // namespace qv::test
