#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/claude/ProcessInspector.h"
#include "core/claude/QuitResult.h"
#include "core/claude/RunningClaude.h"
#include "core/profiles/ResolvedProfile.h"
#include "platform/Accessibility.h"

namespace qv {

class AlertPresenter;
class Application;
class HomeDirectory;
class MainQueue;
class OpenPanel;
class ProcessTable;
class RunningApplication;
class TaskLauncher;
class UserDefaults;
class Workspace;

// The ports ClaudeControl works through.
struct ClaudeControlPorts {
    UserDefaults& defaults;
    const HomeDirectory& home;
    const ProcessTable& processes;
    TaskLauncher& launcher;
    Workspace& workspace;
    Accessibility& accessibility;
    MainQueue& mainQueue;
    OpenPanel& openPanel;
    AlertPresenter& alerts;
    Application& application;
};

// Locates Claude Desktop and starts, focuses and quits its copies.
class ClaudeControl {
public:
    explicit ClaudeControl(ClaudeControlPorts ports);

    const std::string& appPath();
    std::string binaryPath();
    bool isInstalled();
    bool promptForAppLocation();
    std::vector<RunningClaude> runningInstances();
    std::optional<Pid> pidFor(const ResolvedProfile& profile);

    bool launch(const ResolvedProfile& profile);

    void focus(Pid pid, std::function<void(bool)> completion);
    void focus(const ResolvedProfile& profile, std::function<void(bool)> completion);
    void promptForAccessibility();

    void quit(Pid pid, std::function<void(QuitResult)> completion);
    void quitAll(std::function<void()> completion);

    const ProcessInspector& inspector() const { return inspector_; }

private:
    ClaudeControl(const ClaudeControl&) = delete;
    ClaudeControl& operator=(const ClaudeControl&) = delete;

    std::string resolveAppPath();
    bool holdsClaude(const std::string& bundlePath) const;
    void waitForWindow(Pid pid, int attemptsRemaining, std::function<void(std::optional<WindowRef>)> completion);
    std::optional<WindowRef> firstWindow(Pid pid);
    void pollForExit(std::shared_ptr<RunningApplication> app, int attemptsRemaining,
                     std::function<void(QuitResult)> completion);

    ClaudeControlPorts ports_;
    ProcessInspector inspector_;
    std::optional<std::string> cachedAppPath_;
    // Delayed checks hold this weakly and do nothing once the object is gone.
    std::shared_ptr<ClaudeControl*> self_;
};

}  // namespace qv
