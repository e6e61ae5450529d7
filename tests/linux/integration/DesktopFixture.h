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
#include "core/profiles/ProfileStore.h"
#include "linux/process/PosixSpawnTaskLauncher.h"
#include "linux/process/ProcFsProcessTable.h"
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

// The agent's real Linux backends and core on the virtual desktop, with the stand-in Claude
// Desktop installed in a fresh home directory (<home>/Applications/Claude.app, a copy of its
// own, so that copies of other tests running at the same time are never seen or signalled).
// Everything a test starts is ended and reaped afterwards, and the test fails if a process
// it started is left over or a zombie child remains.
class DesktopTest : public ::testing::Test {
protected:
    DesktopTest();
    ~DesktopTest() override;
    void SetUp() override;
    void TearDown() override;

    const std::string& homePath() const { return homePath_; }
    // The executable of this test's copy of the stand-in.
    std::string binary() const { return bundle_ + "/Contents/MacOS/Claude"; }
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

    // Starts the stand-in the way a user would, outside the agent (not through its launcher).
    pid_t startOutsideAgent(const std::vector<std::string>& arguments);
    // Ends a copy started outside the agent with SIGTERM and waits for it.
    void quitOutsideCopy(pid_t pid);

    static bool isAlive(pid_t pid);
    static std::map<std::string, std::string> environmentOf(pid_t pid);
    static std::map<std::string, std::string> ownEnvironment();

private:
    void endLeftovers();
    std::vector<pid_t> processesOfBundle() const;

    QCoreApplication& application_;
    TempDir home_;
    std::string homePath_;
    ScopedEnvironment environment_;
    std::string bundle_;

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
    ClaudeControl claude;
    ProfileStore store;
    TestClient observer;

private:
    std::vector<pid_t> outside_;
};

}  // namespace qv::test
