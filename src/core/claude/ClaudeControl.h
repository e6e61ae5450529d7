#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/claude/ListedCopies.h"
#include "core/claude/PlanLaunch.h"
#include "core/claude/ProcessInspector.h"
#include "core/claude/QuitResult.h"
#include "core/claude/RunningClaude.h"
#include "core/claude/StartWatch.h"
#include "core/common/LifetimeToken.h"
#include "platform/ResolvedProfile.h"
#include "platform/Accessibility.h"

namespace qv {

class AlertPresenter;
class Application;
class HomeDirectory;
class MainQueue;
class OpenPanel;
class DesktopSession;
class EntryWatch;
class Files;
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
    Files& files;
};

// What ClaudeControl decides with besides its ports; each outlives it.
struct ClaudeControlCollaborators {
    // What the desktop allows: arguments added to every start, and which copies' windows are
    // within reach. Without one, every window is taken to be within reach and nothing is added.
    const DesktopSession* desktop = nullptr;
    // Tells which of the data directories' locks may have changed since the last listing, so that
    // only those are read again. Without one, every lock is read at each listing.
    EntryWatch* lockWatch = nullptr;
};

// Locates Claude Desktop and starts, focuses and quits its copies.
class ClaudeControl {
public:
    // `systemRoot` is put before the system-wide places Claude is looked for; "" but in tests.
    ClaudeControl(ClaudeControlPorts ports, ClaudeControlCollaborators collaborators, std::string systemRoot = "");

    // The installation: the remembered choice when it holds Claude, else the first
    // candidate that does, else the bundle in /Applications (then not installed).
    // Found once and kept while it is there; while none is, isInstalled and
    // runningInstances look again. A successful promptForAppLocation replaces it.
    const ClaudeInstallation& installation();
    // Its path as found or chosen.
    const std::string& appPath();
    // The program its main processes run (links resolved); empty for an AppImage.
    std::string binaryPath();
    bool isInstalled();
    // Whether a process reported with this program may be a copy of Claude.
    bool isClaudeExecutable(const std::string& reported);
    bool promptForAppLocation();
    // Forgets the remembered choice and looks for Claude again in the usual places.
    void forgetAppLocation();
    // Lists the running copies, and holds each one's application for a later quit. The locks of
    // the profiles' data directories are read first: they name their copies.
    std::vector<RunningClaude> runningInstances(const std::vector<ResolvedProfile>& profiles = {});
    std::optional<Pid> pidFor(const ResolvedProfile& profile);
    // Whether this running copy may be asked to quit: a main process of this installation's
    // program that the lock of its own data directory names (the untouched install's for a copy
    // started without one; a directory given as a relative path is never taken, since it lies
    // in the copy's working directory), whichever directory that is, or one this agent started.
    // Nothing else running the same program is ever signalled.
    bool maySignal(const RunningClaude& process);

    // Starts a copy for the profile, as the desktop would start Claude for it. Arguments in
    // `extra` follow the profile's own, each passed as it is; a copy already running on the
    // profile's data directory is handed them by the started process, which then ends. False
    // when nothing started. `failed`, when given, is told once if the copy does not come up
    // (see StartWatch); a start the user called off in the locate panel is no failure.
    bool launch(const ResolvedProfile& profile, const std::vector<std::string>& extra = {},
                FailedStartHandler failed = {});
    // Calls `then` once every start launched with a handler has come up or been told failed.
    void whenStartsSettled(std::function<void()> then) { startWatch_.whenSettled(std::move(then)); }

    void focus(Pid pid, std::function<void(bool)> completion);
    // A copy whose windows the agent cannot reach (a native Wayland client) is focused through
    // its own single-instance hand-over: the profile is started again, with an activation token
    // where the compositor gives one, and the running copy raises its window.
    void focus(const ResolvedProfile& profile, std::function<void(bool)> completion);

    void promptForAccessibility();

    // Quits the profile's copy as it runs now. The copy is looked up afresh by the profile's
    // data directory, never by a pid kept from an earlier listing: while a user pauses over a
    // menu or a confirmation, the copy seen then may end and its pid go to another copy. The
    // quit goes through the application held since this listing; alreadyGone when the profile
    // has no copy that may be signalled.
    void quit(const ResolvedProfile& profile, std::function<void(QuitResult)> completion);
    void quitAll(std::function<void()> completion);

    const ProcessInspector& inspector() const { return inspector_; }

private:
    ClaudeControl(const ClaudeControl&) = delete;
    ClaudeControl& operator=(const ClaudeControl&) = delete;

    // Asks for Claude's place first when nothing is found there.
    bool start(const ResolvedProfile& profile, const LaunchRequest& request, FailedStartHandler failed = {});
    ClaudeInstallation resolveInstallation();
    std::vector<std::string> candidates() const;
    std::optional<ClaudeInstallation> holdsClaude(const std::string& path,
                                                  const std::vector<std::string>& knownPlaces) const;
    bool isPresent(const ClaudeInstallation& found);
    void lookAgainWhileNotFound();
    std::vector<std::string> searchPath() const;
    std::string locateStartDirectory() const;
    bool confirmUnusualName(const ClaudeInstallation& found);
    bool startedByThisAgent(Pid pid) const;
    std::string untouchedDataDir() const;
    // Holds the application of every copy of the listing (see ListedCopies) and returns it.
    std::vector<RunningClaude> holdListed(std::vector<RunningClaude> running);
    void waitForWindow(Pid pid, int attemptsRemaining, std::function<void(std::optional<WindowRef>)> completion);
    std::optional<WindowRef> firstWindow(Pid pid);
    void pollForExit(std::shared_ptr<RunningApplication> app, int attemptsRemaining,
                     std::function<void(QuitResult)> completion);

    ClaudeControlPorts ports_;
    std::string systemRoot_;
    ProcessInspector inspector_;
    const DesktopSession* desktop_;
    std::optional<ClaudeInstallation> cachedInstallation_;
    ListedCopies listed_;
    // Follows the starts whose failure someone is to be told.
    StartWatch startWatch_;
    // Delayed checks do nothing once the object is gone.
    LifetimeToken<ClaudeControl> lifetime_;
};

}  // namespace qv
