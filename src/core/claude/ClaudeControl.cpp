#include "core/claude/ClaudeControl.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "core/claude/ClaudeFamily.h"
#include "core/claude/DesktopSession.h"
#include "core/claude/SingletonLock.h"
#include "core/common/Retry.h"
#include "core/common/SearchPath.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/HomeDirectory.h"
#include "platform/MainQueue.h"
#include "platform/OpenPanel.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplication.h"
#include "platform/TaskLauncher.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace qv {

namespace {

using namespace std::chrono_literals;

constexpr const char* appPathKey = "ClaudeAppPath";
constexpr const char* systemAppPath = "/Applications/Claude.app";
constexpr const char* executableInBundle = "/Contents/MacOS/Claude";
constexpr const char* defaultProfileName = "default";

constexpr Delay windowWaitInterval = 250ms;
constexpr int windowWaitAttempts = 12;  // further looks after the first: 3 seconds in all
constexpr Delay exitPollInterval = 250ms;
constexpr int exitPollAttempts = 40;  // further checks after the first: 10 seconds in all

constexpr const char* locateMessage =
    "Couldn't find Claude Desktop. Choose its program, its AppImage or its .desktop entry to continue.";
// How far up from a copy's main process a process this agent started is looked for: a
// launcher, an AppImage's runtime and its AppRun lie between them.
constexpr int startedAncestorDepth = 6;

// The last component of a path, ignoring trailing slashes.
std::string lastPathComponent(const std::string& path) {
    // For "/opt/Claude/" the last character that is no slash is at 10 and the slash before it at
    // 4, so the six characters from 5 on, "Claude", are returned.
    const auto end = path.find_last_not_of('/');
    // No such character means the path is empty, which stays empty, or all slashes, which gives
    // "/".
    if (end == std::string::npos) return path.empty() ? path : "/";
    const auto slash = path.rfind('/', end);
    const auto begin = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(begin, end + 1 - begin);
}

// The directory given to the profile's copy: none for the default profile, whose copy keeps its
// data where the untouched install does.
const std::string* givenDataDir(const ResolvedProfile& profile) {
    return profile.name == defaultProfileName ? nullptr : &profile.appDir;
}

std::optional<std::string> userDataDirKey(const ResolvedProfile& profile) {
    const std::string* given = givenDataDir(profile);
    return given ? std::optional<std::string>(*given) : std::nullopt;
}

}  // namespace

ClaudeControl::ClaudeControl(ClaudeControlPorts ports, ClaudeControlCollaborators collaborators,
                             std::string systemRoot)
    : ports_(ports),
      systemRoot_(std::move(systemRoot)),
      inspector_(ports.processes, ports.files, collaborators.lockWatch),
      desktop_(collaborators.desktop),
      listed_(ports.workspace),
      startWatch_(ports.mainQueue, ports.launcher,
                  [this](const ResolvedProfile& profile) { return pidFor(profile); }),
      lifetime_(*this) {}

// Location

const std::string& ClaudeControl::appPath() { return installation().path; }

// The reference points into the cache. A successful promptForAppLocation overwrites what it refers
// to and forgetAppLocation destroys it, so copy what is needed before calling either.
const ClaudeInstallation& ClaudeControl::installation() {
    if (!cachedInstallation_) cachedInstallation_ = resolveInstallation();
    return *cachedInstallation_;
}

std::string ClaudeControl::binaryPath() { return installation().executable; }

bool ClaudeControl::isInstalled() {
    lookAgainWhileNotFound();
    return isPresent(installation());
}

bool ClaudeControl::isPresent(const ClaudeInstallation& found) {
    return ports_.files.exists(found.launchPath) &&
           (found.executable.empty() || found.sandboxed || ports_.files.exists(found.executable));
}

void ClaudeControl::lookAgainWhileNotFound() {
    // Claude Desktop may be installed (or reinstalled elsewhere) while the agent runs.
    if (cachedInstallation_ && !isPresent(*cachedInstallation_)) cachedInstallation_.reset();
}

bool ClaudeControl::isClaudeExecutable(const std::string& reported) {
    return installation().mayRunExecutable(reported);
}

// Reads the environment the launcher reports. Should PATH occur more than once, the directories of
// each entry are joined in order; without PATH the list is empty.
std::vector<std::string> ClaudeControl::searchPath() const {
    std::vector<std::string> directories;
    for (const auto& [name, value] : ports_.launcher.currentEnvironment()) {
        if (name != "PATH") continue;
        const auto found = searchPathDirectories(value);
        directories.insert(directories.end(), found.begin(), found.end());
    }
    return directories;
}

std::vector<std::string> ClaudeControl::candidates() const {
    return installationCandidates(ports_.files, systemRoot_, ports_.home.currentUserHome(), searchPath());
}

std::optional<ClaudeInstallation> ClaudeControl::holdsClaude(const std::string& path,
                                                             const std::vector<std::string>& knownPlaces) const {
    auto found = inspectInstallation(ports_.files, path, searchPath());
    if (!found) return std::nullopt;
    // Whatever is accepted is started for every profile and has its processes signalled.
    if (!ClaudeFamily::accepts(ports_.files, *found, knownPlaces)) return std::nullopt;
    return found;
}

ClaudeInstallation ClaudeControl::resolveInstallation() {
    const std::vector<std::string> knownPlaces = candidates();
    if (const auto remembered = ports_.defaults.string(appPathKey))
        if (auto found = holdsClaude(*remembered, knownPlaces)) return *found;
    for (const auto& candidate : knownPlaces)
        if (auto found = holdsClaude(candidate, knownPlaces)) return *found;
    // Cached like any answer; launching notices the missing program and asks.
    const std::string bundle = systemRoot_ + systemAppPath;
    return ClaudeInstallation{InstallationKind::bundle, bundle, bundle + executableInBundle,
                              bundle + executableInBundle};
}

std::string ClaudeControl::locateStartDirectory() const {
    // Where an AppImage is kept, then where programs outside the package manager and the
    // packages' own program folders lie.
    const std::string home = ports_.home.currentUserHome();
    for (const std::string& folder : {home + "/Applications", systemRoot_ + "/opt", systemRoot_ + "/usr/lib"}) {
        if (ports_.files.isDirectory(folder)) return folder;
    }
    return home;
}

bool ClaudeControl::promptForAppLocation() {
    OpenPanelOptions options;
    options.message = locateMessage;
    options.prompt = "Choose";
    options.canChooseFiles = true;
    // A bundle is a folder.
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    options.applicationsOnly = true;
    options.initialDirectory = locateStartDirectory();

    ports_.application.activateIgnoringOtherApps();
    const auto chosen = ports_.openPanel.runModal(options);
    if (!chosen || chosen->empty()) return false;

    if (auto found = holdsClaude(*chosen, candidates())) {
        if (!ClaudeFamily::isNamedLikeClaude(*found) && !confirmUnusualName(*found)) return false;
        ports_.defaults.set(appPathKey, *chosen);
        cachedInstallation_ = std::move(*found);
        return true;
    }
    AlertDescription alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "That doesn't look like Claude.";
    // Says what would have been taken.
    alert.informativeText = lastPathComponent(*chosen) +
                            " doesn't contain a Claude executable. Choose Claude Desktop's program, its AppImage or "
                            "its .desktop entry.";
    ports_.alerts.runModal(alert);
    return false;
}

bool ClaudeControl::confirmUnusualName(const ClaudeInstallation& found) {
    AlertDescription alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "Use " + lastPathComponent(found.path) + " as Claude Desktop?";
    alert.informativeText = lastPathComponent(found.path) +
                            " is built like Claude Desktop but isn't named like it. quillvesper starts it for "
                            "every profile and quits it from its menu.";
    alert.buttons = {"Use It", "Cancel"};
    // Only the first button, "Use It", counts as consent; any other response declines.
    return ports_.alerts.runModal(alert).response == firstButtonResponse;
}

void ClaudeControl::forgetAppLocation() {
    // An empty choice holds nothing, so the usual places are looked at again.
    ports_.defaults.set(appPathKey, std::string());
    // Without this the cached answer would outlive the cleared setting; the next installation()
    // call resolves again.
    cachedInstallation_.reset();
}

// Running copies

// The untouched install's directory, where a copy started without one keeps its data.
std::string ClaudeControl::untouchedDataDir() const { return ports_.home.configHome() + "/Claude"; }

bool ClaudeControl::maySignal(const RunningClaude& process) {
    if (startedByThisAgent(process.pid)) return true;
    const std::string dataDir = process.userDataDir.value_or(untouchedDataDir());
    if (!dataDir.starts_with('/')) return false;
    return SingletonLock::ownerOf(ports_.files, dataDir, ports_.processes.hostName()) == process.pid;
}

bool ClaudeControl::startedByThisAgent(Pid pid) const {
    const std::vector<Pid> started = ports_.launcher.startedProcesses();
    if (started.empty()) return false;
    std::optional<Pid> at = pid;
    // Depth 0 is the process itself, so it and up to six ancestors are compared. If 500 was
    // started here, 510 is its child and 520 the child of 510, then asking for 520 matches at
    // depth 2. The walk ends at pid 1 or where no parent is known.
    for (int depth = 0; at && *at > 1 && depth <= startedAncestorDepth; ++depth) {
        if (std::find(started.begin(), started.end(), *at) != started.end()) return true;
        at = ports_.processes.parentPid(*at);
    }
    return false;
}

std::vector<RunningClaude> ClaudeControl::runningInstances(const std::vector<ResolvedProfile>& profiles) {
    // Views of the profiles' own strings: a look over many profiles copies none of them.
    const std::string untouched = untouchedDataDir();
    std::vector<std::string_view> dataDirs;
    dataDirs.reserve(profiles.size());
    for (const ResolvedProfile& profile : profiles) {
        const std::string* given = givenDataDir(profile);
        dataDirs.push_back(given ? *given : untouched);
    }
    lookAgainWhileNotFound();
    return holdListed(inspector_.listRunningClaude(installation(), ProcessInspector::Scan::sinceLast, dataDirs));
}

std::vector<RunningClaude> ClaudeControl::holdListed(std::vector<RunningClaude> running) {
    listed_.holdOnly(running, [this] { return inspector_.listRunningClaude(installation()); });
    return running;
}

std::optional<Pid> ClaudeControl::pidFor(const ResolvedProfile& profile) {
    return inspector_.pidForUserDataDir(userDataDirKey(profile), installation());
}

// Launching

bool ClaudeControl::launch(const ResolvedProfile& profile, const std::vector<std::string>& extra,
                           FailedStartHandler failed) {
    return start(profile, LaunchRequest{extra, std::nullopt}, std::move(failed));
}

bool ClaudeControl::start(const ResolvedProfile& profile, const LaunchRequest& request, FailedStartHandler failed) {
    if (!isInstalled() && !promptForAppLocation()) return false;
    LaunchSetting setting;
    // The program itself where that is what was found, so the started process is the
    // main one; else the wrapper, launcher or image, whose descendant it becomes.
    setting.executable = installation().launchPath;
    setting.agentEnvironment = ports_.launcher.currentEnvironment();
    if (desktop_) {
        setting.desktopArguments = desktop_->launchArguments();
        setting.identity = desktop_->launchIdentity();
    }
    return startWatch_.launch(profile, planLaunch(profile, setting, request), std::move(failed));
}

// Focusing

void ClaudeControl::promptForAccessibility() { ports_.accessibility.requestTrustWithPrompt(); }

void ClaudeControl::focus(Pid pid, std::function<void(bool)> completion) {
    // A missing permission only brings up the prompt; focusing continues without waiting for the
    // answer.
    if (!ports_.accessibility.isProcessTrusted()) promptForAccessibility();

    auto app = ports_.workspace.runningApplication(pid);
    if (!app) {
        completion(false);
        return;
    }
    if (app->isHidden()) app->unhide();

    // A local reference spares the callback from capturing this; the shared pointer keeps the
    // application handle alive during the wait.
    Accessibility& accessibility = ports_.accessibility;
    waitForWindow(pid, windowWaitAttempts,
                  [&accessibility, app, completion = std::move(completion)](std::optional<WindowRef> window) {
                      if (window) {
                          accessibility.setMinimized(*window, false);
                          accessibility.raise(*window);
                      }
                      // Activation happens even if no window turned up. The completion's value
                      // tells whether one was found, not whether the application came to the
                      // front.
                      app->activate();
                      completion(window.has_value());
                  });
}

void ClaudeControl::focus(const ResolvedProfile& profile, std::function<void(bool)> completion) {
    const auto pid = pidFor(profile);
    if (!pid) {
        completion(false);
        return;
    }
    if (desktop_ && !desktop_->copyHasX11Windows(*pid)) {
        // The second start finds the copy's lock, hands it its arguments and ends; the copy
        // shows its window. Whether it came to the front is the compositor's decision.
        completion(start(profile, LaunchRequest{{}, desktop_->activationVariable()}));
        return;
    }
    focus(*pid, std::move(completion));
}

void ClaudeControl::waitForWindow(Pid pid, int attemptsRemaining,
                                  std::function<void(std::optional<WindowRef>)> completion) {
    retryEvery<WindowRef>(ports_.mainQueue, windowWaitInterval, attemptsRemaining, lifetime_.alive(),
                          [this, pid] { return firstWindow(pid); }, std::move(completion));
}

// Windows that can't be read and an empty list give the same answer: no window.
std::optional<WindowRef> ClaudeControl::firstWindow(Pid pid) {
    const auto windows = ports_.accessibility.windows(pid);
    if (!windows || windows->empty()) return std::nullopt;
    return windows->front();
}

// Quitting

void ClaudeControl::quit(const ResolvedProfile& profile, std::function<void(QuitResult)> completion) {
    const auto dataDir = userDataDirKey(profile);
    std::shared_ptr<RunningApplication> app;
    // The first copy on the profile's directory, in kernel order, as matching does. Held now,
    // its application is the process this listing read: a copy that ends meanwhile is
    // terminated, and its pid is not looked up again.
    for (const RunningClaude& copy : runningInstances({profile})) {
        if (!ProcessInspector::sameUserDataDir(copy.userDataDir, dataDir)) continue;
        if (maySignal(copy)) app = listed_.runningCopy(copy.pid);
        break;
    }
    if (!app) {
        completion(QuitResult::alreadyGone);
        return;
    }
    app->terminate();
    pollForExit(std::move(app), exitPollAttempts, std::move(completion));
}

void ClaudeControl::pollForExit(std::shared_ptr<RunningApplication> app, int attemptsRemaining,
                                std::function<void(QuitResult)> completion) {
    // Asked to quit, a copy's end is no failed start.
    startWatch_.quitRequested(app->pid());
    auto exited = [app]() -> std::optional<QuitResult> {
        if (app->isTerminated()) return QuitResult::exited;
        return std::nullopt;
    };
    auto settle = [this, app, completion = std::move(completion)](std::optional<QuitResult> result) {
        if (result) return completion(*result);
        // Still running after the whole wait: a window means the copy holds the user
        // in a dialog of its own, so it is left alone.
        if (firstWindow(app->pid())) return completion(QuitResult::blockedByOwnDialog);
        app->forceTerminate();
        completion(QuitResult::forceKilled);
    };
    retryEvery<QuitResult>(ports_.mainQueue, exitPollInterval, attemptsRemaining, lifetime_.alive(), std::move(exited),
                           std::move(settle));
}

void ClaudeControl::quitAll(std::function<void()> completion) {
    // Every copy is to be reached: the whole table is read.
    std::vector<RunningClaude> running =
        holdListed(inspector_.listRunningClaude(installation(), ProcessInspector::Scan::full));
    std::erase_if(running, [this](const RunningClaude& process) { return !maySignal(process); });
    if (running.empty()) {
        completion();
        return;
    }

    // One counter shared by every watcher; touched only on the main thread.
    struct Outstanding {
        std::size_t count;
        std::function<void()> completion;
        void settle() {
            if (--count == 0) completion();
        }
    };
    auto outstanding = std::make_shared<Outstanding>(Outstanding{running.size(), std::move(completion)});

    for (const auto& process : running) {
        auto app = listed_.runningCopy(process.pid);
        if (!app) {
            outstanding->settle();
            continue;
        }
        app->terminate();
        pollForExit(std::move(app), exitPollAttempts, [outstanding](QuitResult) { outstanding->settle(); });
    }
}

}  // namespace qv
